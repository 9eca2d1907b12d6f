#include "support/http_server.h"

#include <arpa/inet.h>
#include <glib.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace kv::test {
namespace {

std::string lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

const char* reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        default: return "Status";
    }
}

bool sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        auto n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data.remove_prefix(std::size_t(n));
    }
    return true;
}

}  // namespace

std::string HttpRequest::header(std::string_view name) const {
    auto it = headers.find(lower(std::string(name)));
    return it == headers.end() ? std::string() : it->second;
}

int loopbackSocket(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

int closedPort() {
    int port = 0;
    close(loopbackSocket(port));
    return port;
}

HttpServer::HttpServer(std::string address) : address_(std::move(address)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 || ::pipe2(wakeFds_, O_CLOEXEC) != 0) throw std::runtime_error("HttpServer: no socket");
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (::inet_pton(AF_INET, address_.c_str(), &addr.sin_addr) != 1) throw std::runtime_error("HttpServer: bad address");
    addr.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 64) != 0)
        throw std::runtime_error("HttpServer: cannot listen");
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

HttpServer::~HttpServer() { stop(); }

void HttpServer::stop() {
    if (stopping_.exchange(true)) return;
    (void)::write(wakeFds_[1], "x", 1);
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
        workers.swap(workers_);
    }
    for (auto& w : workers) w.join();
    ::close(listenFd_);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
}

void HttpServer::handle(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[path] = std::move(handler);
}

void HttpServer::serve(const std::string& path, std::string body, std::string contentType) {
    handle(path, [body = std::move(body), contentType = std::move(contentType)](const HttpRequest&) {
        HttpResponse r;
        r.body = body;
        r.contentType = contentType;
        return r;
    });
}

void HttpServer::handleOthers(Handler handler) {
    std::lock_guard lock(mutex_);
    others_ = std::move(handler);
}

void HttpServer::echoTargets() {
    handleOthers([](const HttpRequest& r) {
        char* text = g_markup_escape_text(r.target.c_str(), -1);
        HttpResponse response{.body = std::string("<title>") + text + "</title>"};
        g_free(text);
        return response;
    });
}

std::string HttpServer::url(std::string_view path) const {
    return "http://" + address_ + ":" + std::to_string(port_) + std::string(path);
}

std::vector<HttpRequest> HttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int HttpServer::count(std::string_view path) const {
    std::lock_guard lock(mutex_);
    return int(std::count_if(requests_.begin(), requests_.end(), [&](const HttpRequest& r) { return r.path == path; }));
}

void HttpServer::acceptLoop() {
    while (!stopping_) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        timeval timeout{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::lock_guard lock(mutex_);
        openFds_.insert(fd);
        workers_.emplace_back([this, fd] { serveConnection(fd); });
    }
}

void HttpServer::serveConnection(int fd) {
    std::string data;
    char buffer[8192];
    std::size_t headerEnd;
    // Request lines of some megabytes (pages that make their address so
    // long) are read whole; each piece is searched once.
    std::size_t searched = 0;
    while ((headerEnd = data.find("\r\n\r\n", searched)) == std::string::npos && data.size() < (8 << 20)) {
        searched = data.size() < 3 ? 0 : data.size() - 3;
        auto n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        data.append(buffer, std::size_t(n));
    }
    HttpRequest request;
    bool complete = headerEnd != std::string::npos;
    if (complete) {
        auto lineEnd = data.find("\r\n");
        auto requestLine = data.substr(0, lineEnd);
        auto sp1 = requestLine.find(' ');
        auto sp2 = requestLine.find(' ', sp1 + 1);
        request.method = requestLine.substr(0, sp1);
        request.target = sp1 == std::string::npos ? "" : requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
        auto q = request.target.find('?');
        request.path = request.target.substr(0, q);
        if (q != std::string::npos) request.query = request.target.substr(q + 1);
        std::size_t pos = lineEnd + 2;
        while (pos < headerEnd) {
            auto end = data.find("\r\n", pos);
            auto line = data.substr(pos, end - pos);
            pos = end + 2;
            auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            auto value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            request.headers[lower(line.substr(0, colon))] = value;
        }
        request.body = data.substr(headerEnd + 4);
        std::size_t length = 0;
        if (auto cl = request.header("content-length"); !cl.empty()) length = std::stoul(cl);
        while (request.body.size() < length) {
            auto n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.body.append(buffer, std::size_t(n));
        }
    }
    if (complete) {
        Handler handler;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            if (auto it = handlers_.find(request.path); it != handlers_.end()) handler = it->second;
            else handler = others_;
        }
        HttpResponse response;
        if (handler) response = handler(request);
        else {
            response.status = 404;
            response.contentType = "text/plain";
            response.body = "not found";
        }
        if (response.delay.count() > 0) {
            pollfd wake{wakeFds_[0], POLLIN, 0};
            ::poll(&wake, 1, int(response.delay.count()));
        }
        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
        head += "Content-Type: " + response.contentType + "\r\n";
        head += "Content-Length: " + std::to_string(response.announcedLength.value_or(response.body.size())) + "\r\n";
        head += "Connection: close\r\n";
        for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
        head += "\r\n";
        if (sendAll(fd, head) && request.method != "HEAD") sendAll(fd, response.body);
    }
    std::lock_guard lock(mutex_);
    openFds_.erase(fd);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

}  // namespace kv::test
