#pragma once
// The process table of handles: ids that are never handed out twice, each
// naming one session, connection or request object. A caller that finds an
// object holds it for the length of its call, so a close from another thread
// never frees an object under a running call.
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/inet/Inet.h"
#include "platform/inet/InetObject.h"

namespace kv::inet {

class InetHandleTable {
public:
    static InetHandleTable& Instance();

    HINTERNET Add(std::shared_ptr<InetObject> object);
    // The object of a handle, or none.
    std::shared_ptr<InetObject> Find(HINTERNET handle) const;
    // Takes the handle out of the table; the object, or none when unknown.
    std::shared_ptr<InetObject> Remove(HINTERNET handle);

    template <class T>
    std::shared_ptr<T> FindAs(HINTERNET handle, ObjectKind kind) const
    {
        auto object = Find(handle);
        if (!object || object->Kind() != kind)
            return nullptr;
        return std::static_pointer_cast<T>(object);
    }

private:
    InetHandleTable() = default;

    mutable std::mutex lock_;
    std::unordered_map<HINTERNET, std::shared_ptr<InetObject>> objects_;
    HINTERNET nextId_ = 1;
};

} // namespace kv::inet
