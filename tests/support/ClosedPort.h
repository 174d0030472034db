#pragma once
// Loopback ports that no connection gets through, held for the life of the
// object, so that no other program can take them meanwhile.
//   ClosedPort: bound but not listening, so every connection is refused at
//   once.
//   UnansweredPort: listening with a full queue of connections nobody
//   accepts, so a new connection is never answered and its connect times out.
#include <string>
#include <vector>

namespace kvtest {

class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    int Port() const { return m_port; }
    // "http://127.0.0.1:port"
    std::string BaseUrl() const;

protected:
    int m_socket = -1;
    int m_port = 0;
};

class UnansweredPort : public ClosedPort {
public:
    UnansweredPort();
    ~UnansweredPort();
    // False when the queue could not be filled (the port then refuses).
    bool Ready() const { return m_ready; }

private:
    std::vector<int> m_fillers;
    bool m_ready = false;
};

} // namespace kvtest
