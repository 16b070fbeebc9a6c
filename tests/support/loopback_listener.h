/* loopback_listener.h - a server on 127.0.0.1 that counts the connections it
 * gets and hangs up on each at once (so a reader that did connect fails
 * instead of waiting): tests that something opens no network address. */
#ifndef LX_TESTS_SUPPORT_LOOPBACK_LISTENER_H
#define LX_TESTS_SUPPORT_LOOPBACK_LISTENER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

class Listener {
  public:
    int port = 0; /* 0 when the socket could not be set up */
    Listener()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 4) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (poll(&p, 1, 20) > 0) {
                    close(accept(fd_, nullptr, nullptr));
                    contacts_++;
                }
            }
        });
    }
    ~Listener()
    {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    int contacts() const { return contacts_; }

  private:
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> contacts_{0};
    std::thread thread_;
};

#endif
