#pragma once
// A helper program run as a child process, talked to over one local stream
// socket that is the child's standard input and output. Writes never raise
// SIGPIPE: a child that is gone makes them fail instead. The child's standard
// error is the program's.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace kv {

// The whole buffer over a stream socket, or false (the peer is gone); never
// raises SIGPIPE.
bool SendAll(int fd, const void* data, size_t size);
// Exactly `size` bytes from a stream socket, or false (end of stream or an
// error).
bool RecvAll(int fd, void* data, size_t size);

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();  // ends the child (see Stop) and closes the socket
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` with `args` (not counting the program itself) and the
    // program's environment plus `env` ("NAME=value" each). False when the
    // program cannot be started.
    bool Start(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env = {});
    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // The whole buffer, or false (the child is gone).
    bool Write(const void* data, size_t size);
    // Exactly `size` bytes, or false (end of stream or an error).
    bool Read(void* data, size_t size);

    // No more input for the child: it sees the end of its standard input.
    void CloseInput();
    // Kills the child at once and shuts the socket both ways, so that a
    // thread blocked reading or writing it returns at once, whoever else
    // holds the child's end; Stop then reaps it.
    void Abort();
    // The program's end of the socket (-1: none).
    int Socket() const { return m_fd; }

    // Closes the input, gives the child `graceMs` to end, kills it if it has
    // not, and reaps it. The socket stays open until the object goes, so a
    // thread reading it sees the end of the stream, not a closed descriptor.
    void Stop(int graceMs = 2000);

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    bool m_inputClosed = false;
};

} // namespace kv
