#pragma once
// Base of the objects behind session, connection and request handles: what
// the handle table keeps and what a cancel reaches.
#include <atomic>

namespace kv::inet {

enum class ObjectKind { Session, Connection, Request };

class InetObject {
public:
    explicit InetObject(ObjectKind kind) : kind_(kind) {}
    virtual ~InetObject() = default;
    InetObject(const InetObject&) = delete;
    InetObject& operator=(const InetObject&) = delete;

    ObjectKind Kind() const { return kind_; }

    // Any thread: marks the object cancelled (for good) and wakes a call
    // blocked on it.
    virtual void Cancel() { cancelled_.store(true); }
    bool IsCancelled() const { return cancelled_.load(); }

private:
    const ObjectKind kind_;
    std::atomic<bool> cancelled_{false};
};

} // namespace kv::inet
