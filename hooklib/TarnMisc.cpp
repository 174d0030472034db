// The session-sharing library. While it is loaded, every session open of the
// process returns one shared session and counts its users, and every close of
// that session takes one user away; the session is closed for real with its
// last user. The program's close loops rely on the results: 1 while users
// remain, 8888 when a handle was really closed, 0 when the real close failed.
//
// The replacements are put in place when the library is loaded and taken out
// when it is unloaded. The program links the library so that the loader maps
// it (and runs its constructor) before the program's own code.
#include <cstdint>
#include <dlfcn.h>
#include <mutex>

#include "platform/inet/Inet.h"

// Weak: a process without the session layer has nothing to replace.
extern "C" void KvInetHookSessionCalls(kv::InternetOpenFn, kv::InternetCloseHandleFn, kv::InternetOpenFn*,
                                       kv::InternetCloseHandleFn*) __attribute__((weak));
extern "C" void KvInetUnhookSessionCalls(kv::InternetOpenFn, kv::InternetCloseHandleFn) __attribute__((weak));

#define TARNMISC_EXPORT __attribute__((visibility("default")))

extern "C" TARNMISC_EXPORT kv::HINTERNET TarnMisc1(const char* agent, uint32_t accessType, const char* proxy,
                                                   const char* bypass, uint32_t flags);
extern "C" TARNMISC_EXPORT int TarnMisc2(kv::HINTERNET handle);

namespace {

// All constant-initialised: the constructor below may run before any other
// initialiser of the process.
std::mutex g_lock;
kv::HINTERNET g_sharedSession = 0;
int32_t g_users = 0;
kv::InternetOpenFn g_realOpen = nullptr;
kv::InternetCloseHandleFn g_realClose = nullptr;

constexpr int kClosedForReal = 8888;
constexpr int kStillInUse = 1;

// The companion library's initialisation, called while each replacement is
// put in place. The companion is optional: when it is not installed nothing
// is called.
void CallCompanionInit()
{
    void* companion = dlopen("libTarnShare.so", RTLD_NOW | RTLD_LOCAL);
    if (!companion)
        return;
    if (auto init = reinterpret_cast<void (*)()>(dlsym(companion, "InitFunc")))
        init();
    dlclose(companion);
}

__attribute__((constructor)) void AttachReplacements()
{
    CallCompanionInit();
    CallCompanionInit();
    if (KvInetHookSessionCalls)
        KvInetHookSessionCalls(&TarnMisc1, &TarnMisc2, &g_realOpen, &g_realClose);
}

__attribute__((destructor)) void DetachReplacements()
{
    if (KvInetUnhookSessionCalls && g_realOpen)
        KvInetUnhookSessionCalls(g_realOpen, g_realClose);
}

} // namespace

kv::HINTERNET TarnMisc1(const char* agent, uint32_t accessType, const char* proxy, const char* bypass, uint32_t flags)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_sharedSession) {
        // Later openers share the first one's session and its settings.
        if (g_users < INT32_MAX)
            ++g_users;
        return g_sharedSession;
    }
    if (!g_realOpen)
        return 0;
    const kv::HINTERNET session = g_realOpen(agent, accessType, proxy, bypass, flags);
    if (session) {
        g_sharedSession = session;
        g_users = 1;
    }
    return session;
}

int TarnMisc2(kv::HINTERNET handle)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_realClose)
        return 0;
    if (handle && handle == g_sharedSession) {
        // The count never goes below 0: a close with no users left tries the
        // real close again instead of reporting a close that did not happen.
        if (g_users > 0)
            --g_users;
        if (g_users > 0)
            return kStillInUse;
        const int closed = g_realClose(handle);
        // The session layer's real close fails only for a handle that no
        // longer exists; either way the next open makes a new session.
        g_sharedSession = 0;
        return closed ? kClosedForReal : 0;
    }
    return g_realClose(handle) ? kClosedForReal : 0;
}
