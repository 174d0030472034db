#pragma once
// Base of the objects behind session, connection and request handles: what
// the handle table keeps and what a cancel reaches.
#include <atomic>

namespace kv::inet {

enum class ObjectKind { Session, Connection, Request };

class InetObject {
public:
    explicit InetObject(ObjectKind kind) : m_kind(kind) {}
    virtual ~InetObject() = default;
    InetObject(const InetObject&) = delete;
    InetObject& operator=(const InetObject&) = delete;

    ObjectKind Kind() const { return m_kind; }

    // Any thread: marks the object cancelled (for good) and wakes a call
    // blocked on it.
    virtual void Cancel() { m_cancelled.store(true); }
    bool IsCancelled() const { return m_cancelled.load(); }

private:
    const ObjectKind m_kind;
    std::atomic<bool> m_cancelled{false};
};

} // namespace kv::inet
