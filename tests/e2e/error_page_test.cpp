// A page that cannot be loaded, in the running program: the tab shows the
// program's German page for the address asked for.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/kalvorine_client.h"
#include "support/test_env.h"

using namespace kv;
using kv::test::KalvorineInstance;

namespace {

std::string textOf(const Json& result) {
    if (!result.contains("content") || result["content"].empty()) return result.dump();
    return result["content"][0].value("text", "");
}

// An address of 127.0.0.1 where nothing listens.
std::string refusingAddress() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/seite";
}

}  // namespace

TEST(ErrorPage, ARefusedConnectionShowsTheGermanPageForTheAddressAskedFor) {
    KalvorineInstance k;
    ASSERT_TRUE(k.start()) << kv::test::readFile(k.outputFile());
    const std::string address = refusingAddress();
    k.send("open " + address);
    std::string listed;
    ASSERT_TRUE(KalvorineInstance::waitFor([&] {
        listed = textOf(k.callTool("tabs_list"));
        return listed.find(" | Verbindung abgelehnt | " + address) != std::string::npos;
    })) << listed;
    const std::string read = textOf(k.callTool("read_page"));
    EXPECT_NE(read.find("Titel: Verbindung abgelehnt\nAdresse: " + address + "\n"), std::string::npos) << read;
    EXPECT_NE(read.find("## Text\nVerbindung abgelehnt\n\n" + address + "\n\nDer Server hat die Verbindung abgelehnt."),
              std::string::npos)
        << read;
}
