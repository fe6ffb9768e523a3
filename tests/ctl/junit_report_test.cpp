// The JUnit report holds whatever bytes a test name, a message or the wire brought, and stays
// well-formed XML that says exactly that.

#include <gtest/gtest.h>

#include <QXmlStreamReader>

#include "ctl/junit_report.h"

namespace {

using ctl::xmlEscaped;
using ctl::XmlPlace;

TEST(JunitReport, EscapesMarkupControlBytesAndWhatIsNotUtf8) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        // text, as character data, as an attribute value
        {"a<b>&\"'", "a&lt;b&gt;&amp;&quot;&apos;", "a&lt;b&gt;&amp;&quot;&apos;"},
        {"]]>", "]]&gt;", "]]&gt;"},
        {"\t\n\r", "\t\n&#13;", "&#9;&#10;&#13;"},
        {std::string("\0\x01\x1B\x7F", 4), "\u2400\u2401\u241B\u2421", "\u2400\u2401\u241B\u2421"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80",
         "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        // Bytes that are no UTF-8 XML allows, as plain output shows them: C1 as <9B>, the
        // rest as Latin-1.
        {"\xC2\x9B[2J", "\xC3\x82&lt;9B&gt;[2J", "\xC3\x82&lt;9B&gt;[2J"},             // C1 CSI
        {"\xFF\x9B", "\xC3\xBF&lt;9B&gt;", "\xC3\xBF&lt;9B&gt;"},                      // raw bytes
        {"\xC0\xAF", "\xC3\x80\xC2\xAF", "\xC3\x80\xC2\xAF"},                          // overlong
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0&lt;80&gt;", "\xC3\xAD\xC2\xA0&lt;80&gt;"},  // surrogate
        {"\xEF\xBF\xBF", "\xC3\xAF\xC2\xBF\xC2\xBF", "\xC3\xAF\xC2\xBF\xC2\xBF"},      // U+FFFF
        {"\xE2\x82", "\xC3\xA2&lt;82&gt;", "\xC3\xA2&lt;82&gt;"},                      // cut short
    };
    for (const auto& [text, data, attribute] : cases) {
        EXPECT_EQ(xmlEscaped(text), data) << text;
        EXPECT_EQ(xmlEscaped(text, XmlPlace::Attribute), attribute) << text;
    }
}

TEST(JunitReport, AReportOfHostileBytesIsWellFormedAndReadsBackAsEscaped) {
    std::string every;
    for (int b = 0; b < 256; ++b) {
        every += static_cast<char>(b);
    }
    ctl::CheckRunPlan plan;
    plan.files.push_back({"a&b.check", {{"name", 1, {}}}});
    plan.targets.push_back({"rack <1>", {}});
    plan.targets[0].endpoint.text = "127.0.0.1:5000";
    plan.suites.push_back({0, 0, {0}});
    ctl::SuiteResult suite{plan.files[0].path, plan.targets[0], {}, {}};
    ctl::TestResult test;
    test.name = "name " + every;
    test.step = "a&b.check:2: send \"]]>\"";
    test.message = "got " + every;
    test.expected = "x";
    test.got = every;
    test.lastReceived = every;
    test.trace.push_back({{}, protocol::CaptureDirection::received, every});
    test.trace.push_back({{}, protocol::CaptureDirection::event, "failed: " + every});
    ctl::JunitReport report(plan);
    report.add(0, 0, test);
    std::string text;
    report.write([&](std::string_view piece) { text += piece; }, {suite}, "not run", {});

    QXmlStreamReader xml(QByteArray::fromStdString(text));
    std::vector<std::string> names;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            names.push_back(xml.name().toString().toStdString());
            if (xml.name() == QStringLiteral("testcase")) {
                // Markup, tabs and line ends read back as they were; other control bytes as
                // pictures, C1 as <80>, the rest as Latin-1.
                const auto name = xml.attributes().value("name").toString().toStdString();
                EXPECT_NE(name.find("\t\n\xE2\x90\x8B\xE2\x90\x8C\r"), std::string::npos);
                EXPECT_NE(name.find("!\"#$%&'()"), std::string::npos);
                EXPECT_NE(name.find("<=>"), std::string::npos);
                EXPECT_NE(name.find("~\xE2\x90\xA1<80><81>"), std::string::npos);
                EXPECT_TRUE(name.ends_with("\xC3\xBE\xC3\xBF")) << name;
            }
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(names, (std::vector<std::string>{"testsuites", "testsuite", "properties", "property",
                                               "property", "testcase", "failure", "system-out"}));
}

}  // namespace
