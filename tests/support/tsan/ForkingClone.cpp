// Built into the test programs of the ThreadSanitizer build only. QProcess starts its children with
// clone(CLONE_VM | CLONE_VFORK) on a stack cut from the calling thread's own, and ThreadSanitizer
// lets such a clone pass unobserved: the child then runs the runtime's interceptors with the
// parent thread's state, which corrupts that thread's history and yields reports of races that
// never happened (typically on stack slots the child used). Here such a process start becomes a
// plain fork, which ThreadSanitizer follows; everything else goes to the real clone.
#include <dlfcn.h>
#include <sched.h>
#include <stdarg.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list rest;
    va_start(rest, arg);
    pid_t* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* childTid = va_arg(rest, pid_t*);
    va_end(rest);

    const bool sharesMemoryAsVfork = (flags & CLONE_VM) && (flags & CLONE_VFORK)
        && !(flags & CLONE_THREAD);
    if (sharesMemoryAsVfork) {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(fn(arg));
        if (pid > 0 && (flags & CLONE_PIDFD) && parentTid)
            *parentTid = pid_t(syscall(SYS_pidfd_open, pid, 0));
        return pid;
    }
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
}
