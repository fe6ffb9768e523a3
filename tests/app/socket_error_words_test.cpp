#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "app/socket_error_words.h"
#include "toolkit/net/winsock_errors.h"

namespace {

// The status line's words for every number the socket can report. The list of numbers is the
// socket layer's own, so a number added there without words here fails.
TEST(SocketErrorWords, EveryNumberTheSocketKnowsHasItsWords) {
    const std::map<int, std::string> expected = {
        {10049, "Address not available"},
        {10051, "Network unreachable"},
        {10053, "Connection aborted"},
        {10054, "Reset by the controller"},
        {10057, "Not connected"},
        {10060, "No answer to the connect"},
        {10061, "Refused"},
        {10065, "Host unreachable"},
        {11001, "Host not found"},
    };
    std::set<int> listed;
    for (const int number : tk::net::winsockErrorNumbers()) {
        SCOPED_TRACE(number);
        listed.insert(number);
        const auto row = expected.find(number);
        ASSERT_NE(row, expected.end()) << "no words expected for a number the socket reports";
        EXPECT_EQ(socketErrorWords(number), row->second);
    }
    EXPECT_EQ(listed.size(), expected.size()) << "a number with words the socket never reports";
    EXPECT_STREQ(socketErrorWords(10022), "Socket error");
}

}  // namespace
