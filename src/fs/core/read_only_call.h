// Which cached images a file call may build on.
//
// Between two sessions on a port the device may change behind the library's back
// (another program's session, a driver that takes its bus afresh). So, by default,
// a packet read takes a cached image only when it was stored in the port's current
// session; an older one is read from the device again. This default holds for every
// call that changes the device: a directory, bitmap or chain that it rewrites is
// always what the device holds now.
//
// A call that changes nothing (a listing, a lookup, reading a file) declares a
// ReadOnlyCall for its duration: its reads also take images of earlier sessions
// within their eight seconds, so that applications that start and end a session
// around every call keep the cache's gain. Such a read can show the device as it was
// up to eight seconds ago; it never leads to a write.
#pragma once

namespace vesk::fs {

class ReadOnlyCall {
 public:
  ReadOnlyCall();
  ~ReadOnlyCall();
  ReadOnlyCall(const ReadOnlyCall&) = delete;
  ReadOnlyCall& operator=(const ReadOnlyCall&) = delete;
};

// True while a ReadOnlyCall of this thread is open.
bool InReadOnlyCall();

}  // namespace vesk::fs
