#pragma once
// Asks the maker's update server over HTTPS whether a newer version exists. The whole exchange is
// synchronous and bounded by socket time-outs; it is the plug-in's only network access.
#include <csignal>
#include <string>
#include <utility>

struct ssl_st;
struct ssl_ctx_st;

class QxUpdateCheck {
public:
    struct Result {
        // 0 unreachable or no answer, 1 the server names another version or build, 2 up to date
        int status = 0;
        std::string message;
    };

    static constexpr const char* kDefaultHost = "update.quorvix.com";
    static constexpr int kDefaultPort = 443;
    static constexpr int kBuild = 347;
    // receive and send time-out of the socket, milliseconds
    static constexpr int kTimeoutMs = 1000;
    // a connect that takes longer counts as unreachable
    static constexpr int kConnectTimeoutMs = 3000;

    static const char* const kUnableMessage;

    QxUpdateCheck() = default;
    ~QxUpdateCheck();
    QxUpdateCheck(const QxUpdateCheck&) = delete;
    QxUpdateCheck& operator=(const QxUpdateCheck&) = delete;

    // main thread; blocks the caller for the whole exchange
    Result checkForUpdate(const char* name, const char* version);
    // main thread; opens a TLS connection whose certificate verifies for host; false leaves
    // nothing open
    bool socket_connect(const char* host, int port);

    // The update server's host name: QX_UPDATE_HOST, else the preference "updatehost", else
    // kDefaultHost.
    static std::string serverHost();
    // Tests point the check at a loopback server with a certificate of their own CA. An empty CA
    // file means the system's trust store.
    void setPort(int value) { port = value; }
    void setCAFile(std::string path) { caFile = std::move(path); }

    static std::string buildRequest(const char* name, const char* version, const std::string& host);
    // Percent-encodes every byte but the unreserved ones (letters, digits, "-._~").
    static std::string urlEncode(const char* text);
    static Result evaluateReply(const std::string& reply, const char* version);
    // Letters, digits, dots and hyphens only, so a setting cannot reach the request's header.
    static bool isValidHostName(const std::string& host);

private:
    // orderly sends close_notify, which must not follow a fatal TLS error
    void closeConnection(bool orderly);

    ssl_ctx_st* context = nullptr;
    ssl_st* connection = nullptr;
    int socketFd = -1;
    int port = kDefaultPort;
    std::string caFile;
};

// Keeps SIGPIPE from a write to a closed connection away from the host process: blocked in this
// thread while it lives, and one raised meanwhile is taken back before the mask is restored.
class QxSigpipeGuard {
public:
    QxSigpipeGuard();
    ~QxSigpipeGuard();
    QxSigpipeGuard(const QxSigpipeGuard&) = delete;
    QxSigpipeGuard& operator=(const QxSigpipeGuard&) = delete;

private:
    sigset_t oldMask;
    bool wasPending = false;
};
