// What goes out on the wire, and what comes back of sound servers.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "networking/fetcher.h"
#include "support/environment_value.h"
#include "support/scripted_server.h"
#include "support/server_scripts.h"

using TestSupport::answer;
using TestSupport::EnvironmentValue;
using TestSupport::FetchedResponse;
using TestSupport::Fetcher;
using TestSupport::ok;
using TestSupport::ScriptedServer;
using TestSupport::withStatus;

TEST(HttpRequest, BringsStatusAndBodyAndSendsOnlyHostAndWhatTheOwnerSet) {
    ScriptedServer server;
    server.on("/lib/id.txt", ok("stamp 7\n"));
    Fetcher fetcher;
    fetcher.useServer(server.port());
    Norvel::Networking::Headers headers;
    headers.internalSet("User-Agent", -2, "kivdownloader", -1, true, nullptr);
    fetcher.pool.setHeaders(fetcher.error, headers, false);

    const FetchedResponse response = fetcher.fetch("/lib/id.txt");

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "stamp 7\n");
    EXPECT_EQ(response.received, 8);
    EXPECT_EQ(response.reason(), 0);
    ASSERT_EQ(server.requests().size(), 1U);
    EXPECT_EQ(server.requests()[0].head, "GET /lib/id.txt HTTP/1.1\r\nHost: " + server.address() +
                                             "\r\nUser-Agent: kivdownloader\r\n\r\n");
}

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

TEST(HttpRequest, TargetGoesOutExactlyAsPassed) {
    ScriptedServer server;
    server.otherwise(answer(ok("x")));
    Fetcher fetcher;
    fetcher.useServer(server.port());
    std::vector<std::string> targets = oddTargets;
    targets.insert(targets.end(), {"*", "no/slash", "?x"});

    for (const std::string& target : targets) {
        EXPECT_EQ(fetcher.fetch(target).body, "x") << target;
        const std::string head = server.requests().back().head;
        EXPECT_EQ(head.substr(0, head.find('\r')), "GET " + target + " HTTP/1.1");
    }
    EXPECT_EQ(server.connections(), 1) << "keep-alive";
}

TEST(HttpRequest, ProxyGetsTheTargetAsPassedBehindTheServersAddress) {
    struct Case {
        const char* host;
        int port;
        const char* origin;
    };
    const std::vector<Case> cases = {
        {"server.example", 80, "http://server.example"},
        {"server.example", 8080, "http://server.example:8080"},
        {"[2001:db8::1]", 81, "http://[2001:db8::1]:81"},
        {"me:secret@server.example", 80, "http://server.example"},
    };
    for (const Case& test : cases) {
        ScriptedServer proxy;
        proxy.otherwise(answer(ok("x")));
        Fetcher fetcher;
        fetcher.useServer(test.port, test.host);
        fetcher.pool.setProxyServer(fetcher.error, "127.0.0.1", proxy.port());
        for (const std::string& target : oddTargets) {
            EXPECT_EQ(fetcher.fetch(target).body, "x") << target;
            const std::string head = proxy.requests().back().head;
            EXPECT_EQ(head.substr(0, head.find('\r')),
                      std::string("GET ") + test.origin + target + " HTTP/1.1");
        }
        EXPECT_EQ(proxy.requests()[0].header("Proxy-Connection"), std::nullopt);
        FetchedResponse response;
        EXPECT_NE(fetcher.start("@evil.example/", response), "") << "it would become the host";
        EXPECT_EQ(proxy.connections(), 1);
    }
}

TEST(HttpRequest, UserInformationGoesOutAsCredentials) {
    ScriptedServer proxy;
    proxy.otherwise(answer(ok("x")));
    Fetcher fetcher;
    fetcher.useServer(80, "me:p%40ss:w@server.example");
    fetcher.pool.setProxyServer(fetcher.error, "Aladdin:open sesame@127.0.0.1", proxy.port());

    EXPECT_EQ(fetcher.fetch("/").body, "x");

    ASSERT_EQ(proxy.requests().size(), 1U);
    const TestSupport::Request request = proxy.requests()[0];
    EXPECT_EQ(request.header("Authorization"), "Basic bWU6cEBzczp3");  // me:p@ss:w
    EXPECT_EQ(request.header("Proxy-Authorization"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(request.header("Host"), "server.example");
}

TEST(HttpRequest, ProxiesOfTheEnvironmentAreIgnored) {
    ScriptedServer server;
    server.on("/direct", ok("direct"));
    ScriptedServer proxy;
    proxy.otherwise(answer(ok("by proxy")));
    const EnvironmentValue httpProxy("http_proxy", proxy.url());
    const EnvironmentValue allProxy("ALL_PROXY", proxy.url());
    {
        Fetcher fetcher;
        fetcher.useServer(server.port());
        fetcher.pool.setProxyServer(fetcher.error, nullptr, 80);
        EXPECT_EQ(fetcher.fetch("/direct").body, "direct");
    }
    const EnvironmentValue noProxy("no_proxy", "*");
    Fetcher fetcher;
    fetcher.useServer(server.port());
    fetcher.pool.setProxyServer(fetcher.error, "127.0.0.1", proxy.port());
    EXPECT_EQ(fetcher.fetch("/direct").body, "by proxy");
}

TEST(HttpRequest, TargetsThatCouldInjectALineOrAreNoneAreRefused) {
    ScriptedServer server;
    Fetcher fetcher;
    fetcher.useServer(server.port());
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

TEST(HttpRequest, ResponseIsTakenAsItIs) {
    ScriptedServer server;
    server.on("/moved", TestSupport::redirectTo("/elsewhere"));
    server.on("/packed", TestSupport::answerCompressed());
    server.on("/missing", withStatus(404, "not here"));
    server.on("/none", withStatus(204));
    server.on("/empty", ok(""));
    server.on("/interim", TestSupport::answerAfterInterim(3, ok("late")));
    server.on("/cookie", ok("c") + std::pair("Set-Cookie", "a=b"));
    TestSupport::Response chunked = ok(std::string(100'000, 'c'));
    chunked.framing = TestSupport::Response::Framing::Chunked;
    server.on("/chunked", chunked);
    TestSupport::Response open = ok("until the end");
    open.framing = TestSupport::Response::Framing::UntilClose;
    server.on("/open", open);
    struct Case {
        const char* target;
        int status;
        std::string body;
    };
    Fetcher fetcher;
    fetcher.useServer(server.port());
    for (const Case& test : std::vector<Case>{{"/moved", 302, "moved\n"},
                                              {"/packed", 200, TestSupport::gzipSample()},
                                              {"/missing", 404, "not here"},
                                              {"/none", 204, ""},
                                              {"/empty", 200, ""},
                                              {"/interim", 200, "late"},
                                              {"/cookie", 200, "c"},
                                              {"/chunked", 200, chunked.body},
                                              {"/open", 200, "until the end"}}) {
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

TEST(HttpRequest, HeadersAreReplacedAddedAndRefused) {
    ScriptedServer server;
    server.on("/", ok("x"));
    Fetcher fetcher;
    fetcher.useServer(server.port());
    Norvel::Networking::Headers headers;
    int result = 7;
    headers.internalSet("X-First: no", 7, "old", -1, true, &result);
    EXPECT_EQ(result, 0);
    headers.internalSet("x-first", -2, "new and", 3, true, &result);
    headers.internalSet("X-Empty", -2, "", -1, true, &result);
    EXPECT_EQ(result, 0);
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

    EXPECT_EQ(server.requests()[0].head, "GET / HTTP/1.1\r\nHost: " + server.address() +
                                             "\r\nx-first: new\r\nX-Empty:\r\n"
                                             "Accept: text/plain\r\n\r\n");
}
