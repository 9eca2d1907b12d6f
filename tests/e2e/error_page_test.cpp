// A page that cannot be loaded, in the running program: the tab shows the
// program's German page for the address asked for.
#include <gtest/gtest.h>

#include "support/http_server.h"
#include "support/kalvorine_client.h"
#include "support/test_env.h"

using namespace kv;
using kv::test::KalvorineInstance;

namespace {

std::string textOf(const Json& result) {
    if (!result.contains("content") || result["content"].empty()) return result.dump();
    return result["content"][0].value("text", "");
}

}  // namespace

TEST(ErrorPage, ARefusedConnectionShowsTheGermanPageForTheAddressAskedFor) {
    KalvorineInstance k;
    ASSERT_TRUE(k.start()) << kv::test::readFile(k.outputFile());
    const std::string address = "http://127.0.0.1:" + std::to_string(kv::test::closedPort()) + "/seite";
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
