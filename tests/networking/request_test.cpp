// What goes out on the wire, and what comes back of sound servers.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "networking/fetcher.h"
#include "support/environment_value.h"
#include "support/server_scripts.h"

using namespace TestSupport;

namespace {

class HttpRequest : public testing::Test, protected Exchange {
protected:
    HttpRequest() { server.otherwise(answer(ok("x"))); }

    /// The request line of the response that was fetched last.
    std::string lastLine() const {
        const std::string head = server.requests().back().head;
        return head.substr(0, head.find('\r'));
    }
};

// As it stands in the request line: nothing squashed, nothing encoded, nothing decoded.
const std::vector<std::string> oddTargets = {
    "//id.txt",
    "/a/../b/./c",
    "/%2e%2e/%2F/%zz/%",
    "/with blank/and?query=a b#fragment",
    "/\xC3\xA4\xFF[]{}|\\^`\"<>",
    "/?",
    "/http://other.example/x",
    "/" + std::string(6000, 'a'),
};

}  // namespace

TEST_F(HttpRequest, TargetGoesOutExactlyAsPassed) {
    std::vector<std::string> targets = oddTargets;
    targets.insert(targets.end(), {"*", "no/slash", "?x"});
    for (const std::string& target : targets) {
        EXPECT_EQ(fetcher.fetch(target).body, "x") << target;
        EXPECT_EQ(lastLine(), "GET " + target + " HTTP/1.1");
    }
    EXPECT_EQ(server.connections(), 1) << "keep-alive";
}

TEST_F(HttpRequest, ProxyGetsTheTargetAsPassedBehindTheServersAddress) {
    const struct {
        const char* host;
        int port;
        std::string origin;
    } cases[] = {
        {"server.example", 80, "http://server.example"},
        {"server.example", 8080, "http://server.example:8080"},
        {"[2001:db8::1]", 81, "http://[2001:db8::1]:81"},
        {"me:secret@server.example", 80, "http://server.example"},
    };
    for (const auto& test : cases) {
        const int before = server.connections();
        Fetcher byProxy;
        byProxy.useServer(test.port, test.host);
        byProxy.pool.setProxyServer(byProxy.error, "127.0.0.1", server.port());
        for (const std::string& target : oddTargets) {
            EXPECT_EQ(byProxy.fetch(target).body, "x") << target;
            EXPECT_EQ(lastLine(), "GET " + test.origin + target + " HTTP/1.1");
        }
        EXPECT_EQ(server.requests().back().header("Proxy-Connection"), std::nullopt);
        FetchedResponse response;
        EXPECT_NE(byProxy.start("@evil.example/", response), "") << "it would become the host";
        EXPECT_EQ(server.connections(), before + 1);
    }
}

TEST_F(HttpRequest, UserInformationGoesOutAsCredentials) {
    Fetcher known;
    known.useServer(80, "a%3Ab@c:d%40%zz:e@server.example");
    known.pool.setProxyServer(known.error, "Aladdin:open sesame@127.0.0.1", server.port());
    EXPECT_EQ(known.fetch("/").body, "x");
    const Request request = server.requests().at(0);
    EXPECT_EQ(request.header("Authorization"), "Basic YTpiQGM6ZEAleno6ZQ==");  // a:b@c:d@%zz:e
    EXPECT_EQ(request.header("Proxy-Authorization"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(request.header("Host"), "server.example");
}

TEST_F(HttpRequest, ProxiesOfTheEnvironmentAreIgnored) {
    Exchange other;
    other.server.otherwise(answer(ok("by proxy")));
    const EnvironmentValue httpProxy("http_proxy", other.server.url(""));
    const EnvironmentValue allProxy("ALL_PROXY", other.server.url(""));
    fetcher.pool.setProxyServer(fetcher.error, nullptr, 80);
    EXPECT_EQ(fetcher.fetch("/").body, "x");
    const EnvironmentValue noProxy("no_proxy", "*");
    Fetcher byProxy;
    byProxy.useServer(server.port());
    byProxy.pool.setProxyServer(byProxy.error, "127.0.0.1", other.server.port());
    EXPECT_EQ(byProxy.fetch("/").body, "by proxy");
}

TEST_F(HttpRequest, TargetsThatCouldInjectALineOrAreNoneAreRefused) {
    for (const char* target :
         {"", "/a\r\nX-Evil: 1", "/a\nb", "/\t", "/\x01", "/a\x7F", "/\x1F/"}) {
        FetchedResponse response;
        const std::string error = fetcher.start(target, response);
        EXPECT_EQ(error.find("[HttpClient::request] -1: The request target "), 0U) << error;
    }
    EXPECT_EQ(server.connections(), 0);
    int index = -1;
    EXPECT_EQ(fetcher.pool.waitAvailable(&index), fetcher.pool.clients) << "still free";
}

TEST_F(HttpRequest, ResponseIsTakenAsItIs) {
    const std::string large(100'000, 'c');
    const struct {
        const char* target;
        Handler script;
        int status;
        std::string body;
    } cases[] = {
        {"/moved", redirectTo("/elsewhere"), 302, "moved\n"},
        {"/packed", answerCompressed(), 200, gzipSample()},
        {"/missing", answer(withStatus(404, "not here")), 404, "not here"},
        {"/none", answer(withStatus(204)), 204, ""},
        {"/empty", answer(ok("")), 200, ""},
        {"/cookie", answer(ok("c") + std::pair("Set-Cookie", "a=b")), 200, "c"},
        {"/chunked", answerBytes(okInChunks(large)), 200, large},
        {"/open", answerBytesAndClose("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil the end"),
         200, "until the end"},
    };
    for (const auto& test : cases) {
        server.on(test.target, test.script);
        const FetchedResponse response = fetcher.fetch(test.target);
        EXPECT_EQ(response.status, test.status) << test.target;
        EXPECT_EQ(response.body, test.body) << test.target;
        EXPECT_EQ(response.received, static_cast<std::int64_t>(test.body.size())) << test.target;
        EXPECT_EQ(response.reason(), 0) << test.target;
    }
    EXPECT_EQ(server.requestCount("/elsewhere"), 0);
    EXPECT_EQ(server.requests().back().header("Cookie"), std::nullopt);
    EXPECT_EQ(server.requests().back().header("Accept-Encoding"), std::nullopt);
}

TEST_F(HttpRequest, HeadersAreReplacedAddedAndRefused) {
    Norvel::Networking::Headers headers;
    int result = 7;
    headers.internalSet("X-First: no", 7, "old", -1, true, &result);
    EXPECT_EQ(result, 0);
    headers.internalSet("x-first", -2, "new and", 3, true, nullptr);
    headers.internalSet("X-Empty", -2, "", -1, true, nullptr);
    for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
             {"X-Bad", "a\r\nX-Evil: 1"}, {"X Bad", "a"}, {"", "a"}, {"X-Bad:", "a"}}) {
        headers.internalSet(name, -2, value, -1, true, &result);
        EXPECT_EQ(result, -1) << name;
    }
    fetcher.pool.setHeaders(fetcher.error, headers, false);
    Norvel::Networking::Headers more;
    more.internalSet("Accept", -2, "text/plain", -1, true, nullptr);
    fetcher.pool.setHeaders(fetcher.error, more, true);
    EXPECT_EQ(fetcher.fetch("/").body, "x");
    EXPECT_EQ(server.requests().at(0).head, "GET / HTTP/1.1\r\nHost: " + server.address() +
                                                "\r\nx-first: new\r\nX-Empty:\r\n"
                                                "Accept: text/plain\r\n\r\n");
}
