// The JUnit report holds whatever bytes a test name, a message or the wire brought, and stays
// well-formed XML that says exactly that.

#include <gtest/gtest.h>

#include <QXmlStreamReader>

#include "ctl/junit_report.h"

namespace {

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
                // pictures, C1 and bytes that are no UTF-8 as <80>.
                const auto name = xml.attributes().value("name").toString().toStdString();
                EXPECT_NE(name.find("\t\n\xE2\x90\x8B\xE2\x90\x8C\r"), std::string::npos);
                EXPECT_NE(name.find("!\"#$%&'()"), std::string::npos);
                EXPECT_NE(name.find("<=>"), std::string::npos);
                EXPECT_NE(name.find("~\xE2\x90\xA1<80><81>"), std::string::npos);
                EXPECT_TRUE(name.ends_with("<FE><FF>")) << name;
            }
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(names, (std::vector<std::string>{"testsuites", "testsuite", "properties", "property",
                                               "property", "testcase", "failure", "system-out"}));
}

}  // namespace
