// The update check against real TLS servers on loopback: a small OpenSSL server thread that
// records what arrives and answers with exact bytes (or misbehaves on purpose), and the openssl
// tool's own s_server. Certificates are made with the openssl tool at run time in a temporary
// folder: a test CA, server certificates for "localhost" and for another name, and a self-signed
// one for "localhost" that no one trusts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/ssl.h>

#include "QxLIB.h"
#include "QxUpdateCheck.h"
#include "ShellQuote.h"

namespace {

// Expected message when the server names the same version and build as the running one. Build 347
// is also the build every request line below carries.
const std::string kUpToDate =
    "You're up-to-date!\n\n2.0.1 Build 347 is currently the newest version available.";

// Returns the status line and headers, closed by the blank line that starts the body. extra must
// bring its own CR LF. With no extra, the result is "HTTP/1.1 200 OK\r\nContent-Type:
// text/plain\r\n\r\n".
std::string headers(const std::string& extra = {}) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + extra + "\r\n";
}

int listenOnLoopback(int* port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// One connection, served on its own thread. Every wait is bounded, so a client that never comes
// or never speaks cannot hang the suite.
class LoopbackTlsServer {
public:
    // How the server ends the connection once it has read the request.
    enum class Ending {
        Reply,     // the reply in one TLS write, then close_notify
        Drop,      // close the socket without a word
        CutRecord, // the first half of the reply's TLS record, then close
        Silent,    // say nothing until released
    };

    // The serving thread starts only when binding and listen both succeed, so running() is false
    // otherwise. Only the first connection is ever accepted.
    LoopbackTlsServer(const std::string& cert, const std::string& key, Ending ending, std::string reply = {})
        : certFile(cert), keyFile(key), ending(ending), reply(std::move(reply)) {
        listenFd = listenOnLoopback(&boundPort);
        if (listenFd >= 0 && listen(listenFd, 4) == 0) thread = std::thread([this] { serve(); });
    }
    // finish() must come before close, so the thread is never left polling a descriptor that is
    // already closed.
    ~LoopbackTlsServer() {
        finish();
        if (listenFd >= 0) close(listenFd);
    }

    int port() const { return boundPort; }
    bool running() const { return thread.joinable(); }
    // Releases a silent server and waits for it; the fields below are valid afterwards.
    void finish() {
        // release is set before the join, so a server still polling for a client, or a Silent one,
        // stops within one 10–20 ms tick instead of running out its 10 s.
        release = true;
        if (thread.joinable()) thread.join();
    }

    // These are written by the server thread without locking. Read them only after finish() has
    // joined it.
    bool accepted = false;
    bool handshakeDone = false;
    std::string serverName;
    std::string request;

private:
    void serve() {
        // A client that gives up mid-handshake must not take the test process down.
        sigset_t pipeSet;
        sigemptyset(&pipeSet);
        sigaddset(&pipeSet, SIGPIPE);
        // Blocking is per thread, so the test process's own SIGPIPE handling is untouched. A write
        // to a closed peer here fails with an error instead of raising the signal.
        pthread_sigmask(SIG_BLOCK, &pipeSet, nullptr);

        pollfd entry{listenFd, POLLIN, 0};
        // Waits for a client in 20 ms polls, up to 10000 ms in all. release is checked between
        // polls so finish() is never held for the full wait.
        for (int waited = 0; !release && waited < 10000; waited += 20) {
            if (poll(&entry, 1, 20) == 1) break;
        }
        // Reached with no POLLIN either when released or when the 10 s budget ran out with the
        // last poll timing out.
        if (release || !(entry.revents & POLLIN)) return;
        const int fd = accept(listenFd, nullptr, nullptr);
        if (fd < 0) return;
        accepted = true;
        // The 5 s receive time-out bounds every SSL_read on this socket, so a client that goes
        // quiet after the handshake ends the request loop.
        const timeval timeout{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));

        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        SSL* ssl = nullptr;
        // If the certificate chain or the key fails to load, ssl stays null and the connection is
        // closed without a handshake.
        if (context && SSL_CTX_use_certificate_chain_file(context, certFile.c_str()) == 1 &&
            SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) == 1) {
            ssl = SSL_new(context);
        }
        // A failed SSL_accept, such as a client rejecting the certificate, leaves handshakeDone
        // false, and UnverifiedServerCountsAsUnreachable checks for exactly that.
        if (ssl && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) > 0) {
            handshakeDone = true;
            // The SNI name the client sent; it stays empty when none was sent.
            if (const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name)) serverName = name;
            char buffer[4096];
            // Collects 4096-byte reads until the header terminator arrives or 64 KiB have built
            // up, so a request split over records is joined. Error, close or the 5 s time-out also
            // end the loop, and answer still runs after it.
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
                const int count = SSL_read(ssl, buffer, sizeof(buffer));
                if (count <= 0) break;
                request.append(buffer, static_cast<size_t>(count));
            }
            answer(ssl, fd);
        }
        SSL_free(ssl);
        SSL_CTX_free(context);
        close(fd);
    }

    void answer(SSL* ssl, int fd) {
        switch (ending) {
        case Ending::Reply:
            // The whole reply goes out in one record, followed by close_notify, so the client sees
            // a clean end of stream.
            SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
            SSL_shutdown(ssl);
            break;
        // Nothing is written. serve then frees the session and closes the socket, so the client
        // sees TCP end without close_notify.
        case Ending::Drop:
            break;
        case Ending::CutRecord: {
            // The write BIO is swapped for a memory BIO, so SSL_write encrypts the reply into
            // memory instead of the socket. ssl takes ownership of the BIO through SSL_set0_wbio,
            // and SSL_free releases it.
            BIO* memory = BIO_new(BIO_s_mem());
            SSL_set0_wbio(ssl, memory);
            SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
            char* record = nullptr;
            const long size = BIO_get_mem_data(memory, &record);
            // Only the first half of the encrypted bytes go out raw, e.g. 50 of a 100-byte record.
            // The client is left holding an incomplete record when the socket closes.
            if (size > 0) send(fd, record, static_cast<size_t>(size / 2), MSG_NOSIGNAL);
            break;
        }
        case Ending::Silent:
            // Holds the connection open in 10 ms sleeps for up to 10 s, or until release. The
            // client must give up through its own time-out.
            for (int waited = 0; !release && waited < 10000; waited += 10) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            break;
        }
    }

    std::string certFile, keyFile;
    Ending ending;
    std::string reply;
    int listenFd = -1;
    int boundPort = 0;
    // Atomic because the test thread sets it while the server thread reads it.
    std::atomic<bool> release{false};
    std::thread thread;
};

// openssl s_server -HTTP answers "GET /path" with the bytes of the file ./path, so the reply files
// in the certificate folder hold exact replies for given requests.
class OpensslServer {
public:
    // Forks a child running openssl s_server on a port the kernel picks. The child serves the
    // given number of connections, with its stdout going into a pipe and its stderr discarded. The
    // parent then reads the pipe for up to 10 s to learn the port; if the pipe, the fork or the
    // announcement fails, port() stays 0.
    OpensslServer(const std::string& folder, int connections) {
        int out[2];
        // dup2 clears close-on-exec on the new descriptor, so stdout survives execlp while the
        // original pipe ends close in the child.
        if (pipe2(out, O_CLOEXEC) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            // Run inside the certificate folder, so the relative names srv.crt and srv.key and the
            // -HTTP reply files resolve there.
            if (chdir(folder.c_str()) != 0) _exit(127);
            const std::string count = std::to_string(connections);
            execlp("openssl", "openssl", "s_server", "-accept", "127.0.0.1:0", "-naccept", count.c_str(),
                   "-cert", "srv.crt", "-key", "srv.key", "-HTTP", static_cast<char*>(nullptr));
            // Reached only if exec failed. _exit ends the forked copy of the test process without
            // running its exit handlers.
            _exit(127);
        }
        // The parent drops the write end so that read returns end of file once the child exits.
        close(out[1]);
        readFd = out[0];
        // It names its port in a line "ACCEPT 127.0.0.1:PORT" once it listens.
        std::string said;
        pollfd entry{readFd, POLLIN, 0};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // A failed fork leaves pid at -1, which skips the loop and leaves the port at 0.
        while (pid > 0 && std::chrono::steady_clock::now() < deadline) {
            const size_t at = said.find("ACCEPT 127.0.0.1:");
            if (at != std::string::npos && said.find('\n', at) != std::string::npos) {
                boundPort = std::atoi(said.c_str() + at + 17);
                break;
            }
            // 100 ms polls keep the deadline checked even when the child says nothing.
            if (poll(&entry, 1, 100) != 1) continue;
            char buffer[256];
            const ssize_t count = read(readFd, buffer, sizeof(buffer));
            if (count <= 0) break;
            said.append(buffer, static_cast<size_t>(count));
        }
    }
    // SIGTERM, then waitpid to reap the child, which may already have exited after serving its
    // connections.
    ~OpensslServer() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (readFd >= 0) close(readFd);
    }
    int port() const { return boundPort; }

private:
    pid_t pid = -1;
    int readFd = -1;
    int boundPort = 0;
};

class UpdateCheckTest : public ::testing::Test {
protected:
    // One shell script makes every certificate, once per suite. It creates a CA, a localhost key
    // and CSR, and signs that CSR twice with different subjectAltName values: srv.crt for
    // localhost and wrong.crt for another name, both using srv.key. It adds a self-signed rogue
    // pair. A failure is only recorded here; each test's SetUp then fails on it.
    static void SetUpTestSuite() {
        // mkdtemp fills in the X's in place. If it fails, folder stays empty and TearDownTestSuite
        // removes nothing.
        char pattern[] = "/tmp/qx-update-check-XXXXXX";
        if (!mkdtemp(pattern)) return;
        folder = pattern;
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2";
        const std::string script =
            "cd " + shellQuoted(folder) + " && openssl req -x509" + ec +
            " -keyout ca.key -out ca.crt -subj '/CN=Update Test CA' && openssl req" + ec +
            " -keyout srv.key -out srv.csr -subj /CN=localhost && "
            "printf 'subjectAltName=DNS:localhost\\n' > srv.ext && "
            "printf 'subjectAltName=DNS:wrong.invalid\\n' > wrong.ext && "
            "openssl x509 -req -in srv.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 "
            "-extfile srv.ext -out srv.crt && "
            "openssl x509 -req -in srv.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 "
            "-extfile wrong.ext -out wrong.crt && openssl req -x509" +
            ec + " -keyout rogue.key -out rogue.crt -subj /CN=localhost -addext subjectAltName=DNS:localhost";
        // All output is discarded. Success means the whole && chain exited with status 0.
        certificatesMade = std::system(("(" + script + ") >/dev/null 2>&1").c_str()) == 0;
    }
    static void TearDownTestSuite() {
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    void SetUp() override {
        ASSERT_TRUE(certificatesMade) << "openssl could not make the test certificates in " << folder;
        // The environment setting takes precedence over the preference (see
        // EnvironmentThenPreferenceThenDefault), so the check connects to localhost, the name the
        // certificates cover.
        setenv("QX_UPDATE_HOST", "localhost", 1);
    }
    void TearDown() override { unsetenv("QX_UPDATE_HOST"); }

    // file("") yields the folder with a trailing slash, which AnswersFromOpensslServer uses to
    // build reply file names.
    static std::string file(const char* name) { return folder + "/" + name; }

    // A check pointed at the server, trusting the test CA.
    static QxUpdateCheck::Result check(const LoopbackTlsServer& server, const char* version = "2.0.1",
                                       const char* name = "Tessaly2") {
        QxUpdateCheck updateCheck;
        updateCheck.setPort(server.port());
        updateCheck.setCAFile(file("ca.crt"));
        return updateCheck.checkForUpdate(name, version);
    }

    // The braced return builds the server directly in the caller, with no move. That matters
    // because the running thread captured this and must keep pointing at the same object.
    LoopbackTlsServer serve(LoopbackTlsServer::Ending ending, std::string reply = {}) {
        return {file("srv.crt"), file("srv.key"), ending, std::move(reply)};
    }

    static inline std::string folder;
    static inline bool certificatesMade = false;
};

TEST_F(UpdateCheckTest, ReplyDecidesStatusAndMessage) {
    const std::string newer = "A new version is available!\n\n2.0.1 Build 350 is now available,\nyou have "
                              "2.0.1 Build 347.\n\nWould you like to download it now?";
    // Only CR LF terminated body lines count. A body without one gives status 0, an unterminated
    // tail after a complete line is ignored, and of two complete lines the later one wins. An
    // empty expected message means only the status is checked.
    const struct {
        const char* what;
        std::string reply;
        const char* running;
        int status;
        std::string message;
    } cases[] = {
        {"same version and build", headers() + "version\n2.0.1\nbuild\n347\r\n", "2.0.1", 2, kUpToDate},
        {"newer build", headers() + "version\n2.0.1\nbuild\n350\r\n", "2.0.1", 1, newer},
        {"older version on the server", headers() + "version\n2.0.0\nbuild\n347\r\n", "2.0.1", 1,
         "A new version is available!\n\n2.0.0 Build 347 is now available,\nyou have 2.0.1 Build "
         "347.\n\nWould you like to download it now?"},
        {"running version longer than the server's", headers() + "version\n2.0.1\nbuild\n347\r\n", "2.0.10",
         1, ""},
        {"body line without CR LF", headers() + "version\n2.0.2\nbuild\n350", "2.0.1", 0,
         QxUpdateCheck::kUnableMessage},
        {"unterminated line after a complete one",
         headers() + "version\n2.0.1\nbuild\n347\r\nversion\n2.0.2\nbuild\n350", "2.0.1", 2, kUpToDate},
        {"a later line overrides", headers() + "version\n2.0.2\nbuild\n350\r\nversion\n2.0.1\nbuild\n347\r\n",
         "2.0.1", 2, kUpToDate},
        {"reply naming no version", headers() + "nothing to see\r\n", "2.0.1", 0,
         QxUpdateCheck::kUnableMessage},
        {"version word without a value", headers() + "build\n347\nversion\r\n", "2.0.1", 0,
         QxUpdateCheck::kUnableMessage},
        {"a long reply over several reads",
         headers("X-Pad: " + std::string(3000, 'a') + "\r\n") + "version\n2.0.1\nbuild\n347\r\n", "2.0.1", 2,
         kUpToDate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh server for each case, since each one serves a single connection.
        auto server = serve(LoopbackTlsServer::Ending::Reply, c.reply);
        // ASSERT ends the whole loop if the server could not start.
        ASSERT_TRUE(server.running());
        const auto result = check(server, c.running);
        EXPECT_EQ(result.status, c.status);
        if (!c.message.empty()) {
            EXPECT_EQ(result.message, c.message);
        }
    }
}

// The expected lines show every character outside letters, digits and "-._~" percent-encoded, byte
// by byte. Space becomes %20, & becomes %26, CR LF becomes %0D%0A, and non-ASCII bytes are encoded
// each on their own.
TEST_F(UpdateCheckTest, RequestCarriesEncodedFieldsAndServerName) {
    const struct {
        const char* name;
        const char* version;
        std::string requestLine;
    } cases[] = {
        {"Tessaly2", "2.0.1", "GET /version-check?name=Tessaly2&version=2.0.1&build=347 HTTP/1.1"},
        // a caller's text can neither add query fields nor break out into headers
        {"Tess aly&build=1\r\nEvil: y", "2.0.1/\xC3\xA9?#~_-.",
         "GET /version-check?name=Tess%20aly%26build%3D1%0D%0AEvil%3A%20y&version=2.0.1%2F%C3%A9%3F%23~_-."
         "&build=347 HTTP/1.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = serve(LoopbackTlsServer::Ending::Reply, headers() + "version\n2.0.1\nbuild\n347\r\n");
        check(server, c.version, c.name);
        // Joining first makes request and serverName complete and safe to read.
        server.finish();
        // The request must be exactly this request line, one Host header and the blank line, with
        // nothing else.
        EXPECT_EQ(server.request, c.requestLine + "\r\nHost: localhost\r\n\r\n");
        EXPECT_EQ(server.serverName, "localhost");
    }
}

// A server that cannot prove it is the update server gets no request at all.
TEST_F(UpdateCheckTest, UnverifiedServerCountsAsUnreachable) {
    const struct {
        const char* what;
        const char* cert;
        const char* key;
        const char* caFile;
    } cases[] = {
        {"certificate for another host name", "wrong.crt", "srv.key", "ca.crt"},
        {"self-signed certificate", "rogue.crt", "rogue.key", "ca.crt"},
        {"test CA not in the system's trust store", "srv.crt", "srv.key", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackTlsServer server(file(c.cert), file(c.key), LoopbackTlsServer::Ending::Reply,
                                 headers() + "version\n2.0.1\nbuild\n347\r\n");
        QxUpdateCheck updateCheck;
        updateCheck.setPort(server.port());
        // An empty path leaves the check without the test CA, so verifying srv.crt is expected to
        // fail.
        updateCheck.setCAFile(c.caFile ? file(c.caFile) : std::string());
        const auto result = updateCheck.checkForUpdate("Tessaly2", "2.0.1");
        server.finish();
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.message, QxUpdateCheck::kUnableMessage);
        // The TCP connection was accepted, but the handshake never completed and no request bytes
        // arrived.
        EXPECT_TRUE(server.accepted);
        EXPECT_FALSE(server.handshakeDone);
        EXPECT_TRUE(server.request.empty());
    }
}

TEST_F(UpdateCheckTest, UnreachableServerGivesStatusZero) {
    // bound but not listening: the connection is refused
    int port = 0;
    const int fd = listenOnLoopback(&port);
    ASSERT_GE(fd, 0);
    QxUpdateCheck updateCheck;
    updateCheck.setPort(port);
    updateCheck.setCAFile(file("ca.crt"));
    const auto result = updateCheck.checkForUpdate("Tessaly2", "2.0.1");
    close(fd);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.message, QxUpdateCheck::kUnableMessage);
    // socket_connect is also checked directly. By now the socket is closed, so nothing is bound or
    // listening on the port.
    EXPECT_FALSE(updateCheck.socket_connect("localhost", port));
}

TEST_F(UpdateCheckTest, HostSettingThatCouldReachTheHeaderIsNeverUsed) {
    auto server = serve(LoopbackTlsServer::Ending::Reply, headers() + "version\n2.0.1\nbuild\n347\r\n");
    // Set after SetUp, so this host with CR LF replaces localhost for this test only, and TearDown
    // unsets it.
    setenv("QX_UPDATE_HOST", "localhost\r\nX-Injected: 1", 1);
    const auto result = check(server);
    server.finish();
    EXPECT_EQ(result.status, 0);
    // The server never even saw a connection, so the host value is refused before any connect.
    EXPECT_FALSE(server.accepted);
}

// Each way the reply can fail after the request went out leaves nothing to parse.
TEST_F(UpdateCheckTest, FailedReadDiscardsTheReply) {
    // Delivered whole, this reply would read as up to date, so status 0 shows the partial data was
    // thrown away.
    const std::string reply = headers() + "version\n2.0.1\nbuild\n347\r\n";
    const struct {
        const char* what;
        LoopbackTlsServer::Ending ending;
    } cases[] = {
        {"connection dropped without close_notify", LoopbackTlsServer::Ending::Drop},
        {"reply record cut in half", LoopbackTlsServer::Ending::CutRecord},
        {"server silent past the receive time-out", LoopbackTlsServer::Ending::Silent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto server = serve(c.ending, reply);
        const auto started = std::chrono::steady_clock::now();
        const auto result = check(server);
        // the silent server holds on for 10 s: giving up sooner is the time-out's work
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
        server.finish();
        // The handshake and the request both got through, so the failure comes from reading the
        // reply alone.
        EXPECT_TRUE(server.handshakeDone);
        EXPECT_FALSE(server.request.empty());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.message, QxUpdateCheck::kUnableMessage);
    }
}

// s_server -HTTP serves the two files named after the exact request targets. The server is told to
// accept 2 connections, one for each check below.
TEST_F(UpdateCheckTest, AnswersFromOpensslServer) {
    const std::string reply = headers() + "version\n2.0.1\nbuild\n347\r\n";
    for (const char* version : {"2.0.1", "1.9.0"}) {
        std::ofstream(file("") + "version-check?name=Tessaly2&version=" + version + "&build=347",
                      std::ios::binary)
            << reply;
    }
    OpensslServer server(folder, 2);
    ASSERT_GT(server.port(), 0) << "openssl s_server did not start";
    QxUpdateCheck updateCheck;
    updateCheck.setPort(server.port());
    updateCheck.setCAFile(file("ca.crt"));

    const auto current = updateCheck.checkForUpdate("Tessaly2", "2.0.1");
    EXPECT_EQ(current.status, 2);
    EXPECT_EQ(current.message, kUpToDate);
    const auto older = updateCheck.checkForUpdate("Tessaly2", "1.9.0");
    EXPECT_EQ(older.status, 1);
    EXPECT_EQ(older.message, "A new version is available!\n\n2.0.1 Build 347 is now available,\nyou have "
                             "1.9.0 Build 347.\n\nWould you like to download it now?");
}

// Environment over preference over default. An empty preference falls back to kDefaultHost. Both
// settings are cleared at the end so no other test sees them.
TEST(UpdateCheckHost, EnvironmentThenPreferenceThenDefault) {
    unsetenv("QX_UPDATE_HOST");
    setkeyvalue("updatehost", "");
    EXPECT_EQ(QxUpdateCheck::serverHost(), QxUpdateCheck::kDefaultHost);
    setkeyvalue("updatehost", "mirror.example");
    EXPECT_EQ(QxUpdateCheck::serverHost(), "mirror.example");
    setenv("QX_UPDATE_HOST", "localhost", 1);
    EXPECT_EQ(QxUpdateCheck::serverHost(), "localhost");
    unsetenv("QX_UPDATE_HOST");
    setkeyvalue("updatehost", "");
}

// A host process keeps SIGPIPE's default action, which would end it on a write to a closed
// connection.
TEST(UpdateCheckSigpipe, RaisedInsideTheGuardIsSwallowed) {
    // The default action is forced first, so the test passes only if the guard keeps the raise
    // from ending the process and no SIGPIPE is still pending once the guard is gone.
    const auto previous = std::signal(SIGPIPE, SIG_DFL);
    {
        QxSigpipeGuard guard;
        raise(SIGPIPE);
    }
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
    // Restores the handler that was in place before the test.
    std::signal(SIGPIPE, previous);
}

} // namespace
