/*
 * Runs the update check as one blocking exchange. checkForUpdate takes the host from serverHost,
 * validates it, blocks SIGPIPE with a QxSigpipeGuard, opens a verified TLS connection through
 * socket_connect, sends the single GET built by buildRequest, reads the first reply plus whatever
 * is already decrypted behind it, and closes before evaluateReply turns the text into a status and
 * message. The socket, context and connection are members so closeConnection can free them from
 * every failure path and from the destructor; socket_connect calls it first, so each attempt
 * starts with nothing open. Every failure maps to the same status-0 result.
 */
#include "QxUpdateCheck.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "QxLIB.h"
#include "QxRegistry.h"

const char* const QxUpdateCheck::kUnableMessage =
    "Unable to check for updates.\nMake sure you are connected to the Internet.";

namespace {

// Status 0 with the shared message; the caller cannot tell which step failed.
QxUpdateCheck::Result unable() {
    return {0, QxUpdateCheck::kUnableMessage};
}

// Non-blocking connect so that an address that swallows the SYN cannot hold the GUI thread for
// the kernel's full retry time.
bool connectBounded(int fd, const sockaddr_in& address, int timeoutMs) {
    // The original flags are kept so blocking mode can be restored once connected; a failing fcntl
    // counts as not connected.
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return false;
    // connect may succeed at once, as it can on loopback; then the poll is skipped.
    bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd entry{fd, POLLOUT, 0};
        int ready;
        do {
            // Retrying on EINTR keeps a signal from ending the wait, though each retry starts the
            // full time-out again.
            ready = poll(&entry, 1, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        int error = 0;
        socklen_t length = sizeof(error);
        // Writable alone is not success: SO_ERROR tells whether the connect worked, and ready 0
        // means the time-out passed.
        connected = ready == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    // Blocking mode comes back so later reads and writes are bounded by SO_RCVTIMEO and
    // SO_SNDTIMEO; a failed restore counts as failure.
    return connected && fcntl(fd, F_SETFL, flags) == 0;
}

} // namespace

QxUpdateCheck::~QxUpdateCheck() {
    closeConnection(false);
}

std::string QxUpdateCheck::serverHost() {
    // The environment wins over the preference, and an empty value in either is skipped.
    if (const char* env = std::getenv("QX_UPDATE_HOST"); env && *env) return env;
    char text[QxRegistry::kTextSize] = {};
    if (getkeyvalue("updatehost", text) && *text) return text;
    return kDefaultHost;
}

bool QxUpdateCheck::isValidHostName(const std::string& host) {
    // 253 characters is the longest DNS name in text form; label lengths and positions of dots and
    // hyphens are not checked.
    if (host.empty() || host.size() > 253) return false;
    for (unsigned char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string QxUpdateCheck::urlEncode(const char* text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // A null text encodes as empty.
    for (const char* p = text ? text : ""; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High nibble then low nibble: a space (0x20) becomes "%20", and each byte of a
            // multi-byte UTF-8 character is encoded on its own.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string QxUpdateCheck::buildRequest(const char* name, const char* version, const std::string& host) {
    // Name "A B" and version "2.0" give "GET /version-check?name=A%20B&version=2.0&build=347
    // HTTP/1.1" with a Host line; the host is inserted unencoded, so it relies on isValidHostName.
    return "GET /version-check?name=" + urlEncode(name) + "&version=" + urlEncode(version) +
           "&build=" + std::to_string(kBuild) + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
}

QxUpdateCheck::Result QxUpdateCheck::evaluateReply(const std::string& reply, const char* version) {
    if (reply.empty()) return unable();

    // Only lines closed by CR LF count; within a line the words are separated by LF.
    std::string serverVersion, serverBuild;
    bool namesVersion = false;
    // Text after the last CR LF is never examined.
    for (size_t start = 0, end; (end = reply.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = reply.substr(start, end - start);
        // Lines without the word are skipped before splitting.
        if (line.find("version") == std::string::npos) continue;
        std::vector<std::string> tokens;
        for (size_t from = 0;;) {
            const size_t lf = line.find('\n', from);
            // The line "version\n2.0.1\nbuild\n348" gives the tokens version, 2.0.1, build, 348.
            tokens.push_back(line.substr(from, lf == std::string::npos ? std::string::npos : lf - from));
            if (lf == std::string::npos) break;
            from = lf + 1;
        }
        // A key as the last token has no value and is skipped; a later line's values replace an
        // earlier one's.
        for (size_t i = 0; i + 1 < tokens.size(); ++i) {
            if (tokens[i] == "version") {
                serverVersion = tokens[i + 1];
                namesVersion = true;
            } else if (tokens[i] == "build") {
                serverBuild = tokens[i + 1];
            }
        }
    }
    // An answer that names no version is no answer: it is not a reason to offer a download.
    if (!namesVersion) return unable();

    const std::string running = version ? version : "";
    const std::string build = std::to_string(kBuild);
    // Both must match as exact strings; any difference, an older server version included, yields
    // status 1.
    if (serverVersion == running && serverBuild == build) {
        return {2, "You're up-to-date!\n\n" + running + " Build " + serverBuild +
                       " is currently the newest version available."};
    }
    return {1, "A new version is available!\n\n" + serverVersion + " Build " + serverBuild +
                   " is now available,\nyou have " + running + " Build " + build +
                   ".\n\nWould you like to download it now?"};
}

bool QxUpdateCheck::socket_connect(const char* host, int port) {
    closeConnection(false);
    // Any earlier connection is closed first; host and port are checked before any lookup.
    if (!host || !isValidHostName(host) || port <= 0 || port > 65535) return false;

    addrinfo hints{};
    // IPv4 only, and only the first address found is tried.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    sockaddr_in address{};
    std::memcpy(&address, found->ai_addr, sizeof(address));
    freeaddrinfo(found);
    // The port comes from the member that setPort changes, converted to network byte order.
    address.sin_port = htons(static_cast<uint16_t>(port));

    socketFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketFd < 0) return false;
    const int noDelay = 1;
    setsockopt(socketFd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
    // 1000 ms becomes {1 s, 0 µs}; 1500 ms would become {1 s, 500000 µs}.
    const timeval timeout{kTimeoutMs / 1000, (kTimeoutMs % 1000) * 1000};
    setsockopt(socketFd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    setsockopt(socketFd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    // The connect has its own, longer bound, separate from the read and write time-outs.
    if (!connectBounded(socketFd, address, kConnectTimeoutMs)) {
        closeConnection(false);
        return false;
    }

    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    context = SSL_CTX_new(TLS_method());
    // Protocols older than TLS 1.2 are refused.
    bool ok = context && SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) == 1;
    if (ok) {
        // A CA file set through setCAFile replaces the system trust store.
        ok = caFile.empty() ? SSL_CTX_set_default_verify_paths(context) == 1
                            : SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr) == 1;
    }
    if (ok) {
        // With SSL_VERIFY_PEER the handshake fails on a certificate that does not verify; the
        // checks below also require that a certificate was sent and verified.
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
        connection = SSL_new(context);
    }
    // The server name goes out for virtual hosting, and the certificate must be issued for it.
    ok = ok && connection && SSL_set_tlsext_host_name(connection, host) == 1 &&
         SSL_set1_host(connection, host) == 1 && SSL_set_fd(connection, socketFd) == 1 &&
         SSL_connect(connection) > 0 && SSL_get0_peer_certificate(connection) &&
         SSL_get_verify_result(connection) == X509_V_OK;
    // Whatever was created before the failing step is released here.
    if (!ok) closeConnection(false);
    return ok;
}

void QxUpdateCheck::closeConnection(bool orderly) {
    if (connection) {
        if (orderly) SSL_shutdown(connection);
        SSL_free(connection);
        connection = nullptr;
    }
    if (context) {
        SSL_CTX_free(context);
        context = nullptr;
    }
    if (socketFd >= 0) {
        close(socketFd);
        socketFd = -1;
    }
    // nothing of this exchange stays queued for another OpenSSL user in the host
    ERR_clear_error();
}

QxUpdateCheck::Result QxUpdateCheck::checkForUpdate(const char* name, const char* version) {
    const std::string host = serverHost();
    if (!isValidHostName(host)) return unable();

    // The guard lives until the function returns, so SIGPIPE stays blocked through the write, the
    // reads and the close.
    QxSigpipeGuard sigpipeGuard;
    if (!socket_connect(host.c_str(), port)) return unable();

    const std::string request = buildRequest(name, version, host);
    if (SSL_write(connection, request.data(), static_cast<int>(request.size())) <= 0) {
        closeConnection(false);
        return unable();
    }

    // Only the first read and what is already buffered behind it make the reply; an error
    // discards everything read so far.
    std::string reply;
    bool fatal = false;
    // SSL_pending counts bytes already decrypted in the current record, so the loop never waits on
    // the network for more.
    do {
        // The buffer is zeroed and read one byte short so it always ends in a terminator for the
        // append.
        char buffer[1024] = {};
        ERR_clear_error(); // SSL_get_error reads the queue, so only this read's errors may be in it
        const int count = SSL_read(connection, buffer, sizeof(buffer) - 1);
        const int error = SSL_get_error(connection, count);
        // Any other result, a clean close by the peer included, discards the reply and so yields
        // status 0.
        if (error != SSL_ERROR_NONE) {
            reply.clear();
            // After a syscall or protocol error no close_notify may be sent.
            fatal = error == SSL_ERROR_SYSCALL || error == SSL_ERROR_SSL;
            break;
        }
        reply += buffer;
    } while (SSL_pending(connection) > 0);
    closeConnection(!fatal);

    return evaluateReply(reply, version);
}

QxSigpipeGuard::QxSigpipeGuard() {
    sigset_t pipeSet, pending;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigemptyset(&pending);
    sigpending(&pending);
    // A SIGPIPE that was already pending belongs to someone else; the destructor must not consume
    // it.
    wasPending = sigismember(&pending, SIGPIPE) == 1;
    // pthread_sigmask changes only this thread's mask; the previous one is kept for the
    // destructor.
    pthread_sigmask(SIG_BLOCK, &pipeSet, &oldMask);
}

QxSigpipeGuard::~QxSigpipeGuard() {
    sigset_t pipeSet, pending;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigemptyset(&pending);
    // Only a SIGPIPE that arrived while the guard lived is taken back.
    if (!wasPending && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
        const timespec now{0, 0};
        // A zero wait takes a pending signal without blocking; an interruption by another signal
        // retries.
        while (sigtimedwait(&pipeSet, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    // The old mask comes back only after the signal was consumed, so it is never delivered.
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
}
