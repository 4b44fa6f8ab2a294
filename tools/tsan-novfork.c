// Diagnostic shim for ThreadSanitizer runs: QProcess starts children with clone(CLONE_VM |
// CLONE_VFORK) on the parent's stack, which TSan cannot follow (it turns vfork into fork for the
// same reason). Without those two flags the child gets its own copy of memory, like fork().
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sched.h>
#include <stdarg.h>
#include <sys/types.h>
int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
  static int (*real)(int (*)(void*), void*, int, void*, ...);
  if (!real)
    real = dlsym(RTLD_NEXT, "clone");
  va_list ap;
  va_start(ap, arg);
  pid_t* ptid = va_arg(ap, pid_t*);
  void* tls = va_arg(ap, void*);
  pid_t* ctid = va_arg(ap, pid_t*);
  va_end(ap);
  if ((flags & (CLONE_VM | CLONE_VFORK)) == (CLONE_VM | CLONE_VFORK))
    flags &= ~(CLONE_VM | CLONE_VFORK);
  return real(fn, stack, flags, arg, ptid, tls, ctid);
}
