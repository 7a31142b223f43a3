// The coroutine type in which a device's memory functions are written.
//
// A memory function is a plain sequence of byte exchanges: `co_await Receive()`
// takes the byte on the line while the device releases it, `co_await Send(b)`
// drives b and gives the byte seen on the line (the wired-AND with every other
// driver). The task is suspended between bytes; the device resumes it once per
// byte slot. `SendFrom(&b)` reads b only when the byte's first slot begins, so a
// program pulse or a level hold between two bytes is reflected in what is sent.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace vsim {

class ByteTask {
 public:
  struct promise_type {
    const std::uint8_t* drive = nullptr;  // null: the device releases the line
    std::uint8_t value = 0xFF;            // storage for Send(b)
    std::uint8_t line = 0xFF;             // the byte seen on the line, for await_resume

    ByteTask get_return_object() { return ByteTask(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  ByteTask() = default;
  explicit ByteTask(Handle handle) : handle_(handle) {}
  ByteTask(ByteTask&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  ByteTask& operator=(ByteTask&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  ByteTask(const ByteTask&) = delete;
  ByteTask& operator=(const ByteTask&) = delete;
  ~ByteTask() {
    if (handle_) handle_.destroy();
  }

  // Runs the function up to its first byte exchange.
  void Start() {
    if (handle_ && !handle_.done()) handle_.resume();
  }
  bool Running() const { return handle_ && !handle_.done(); }
  // The byte the device drives in the coming byte (0xFF when it is done or releases).
  std::uint8_t Output() const {
    if (!Running() || handle_.promise().drive == nullptr) return 0xFF;
    return *handle_.promise().drive;
  }
  // The byte seen on the line; the function runs on to its next exchange.
  void Input(std::uint8_t line) {
    if (!Running()) return;
    handle_.promise().line = line;
    handle_.resume();
  }

 private:
  Handle handle_{};
};

// Awaiter of one byte exchange.
class ByteExchange {
 public:
  enum class Mode { Release, Value, Pointer };
  ByteExchange(Mode mode, std::uint8_t value, const std::uint8_t* source)
      : mode_(mode), value_(value), source_(source) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(ByteTask::Handle handle) noexcept {
    handle_ = handle;
    auto& promise = handle.promise();
    switch (mode_) {
      case Mode::Release: promise.drive = nullptr; break;
      case Mode::Value:
        promise.value = value_;
        promise.drive = &promise.value;
        break;
      case Mode::Pointer: promise.drive = source_; break;
    }
  }
  std::uint8_t await_resume() const noexcept { return handle_.promise().line; }

 private:
  Mode mode_;
  std::uint8_t value_;
  const std::uint8_t* source_;
  ByteTask::Handle handle_{};
};

inline ByteExchange Receive() { return {ByteExchange::Mode::Release, 0xFF, nullptr}; }
inline ByteExchange Send(std::uint8_t value) { return {ByteExchange::Mode::Value, value, nullptr}; }
inline ByteExchange SendFrom(const std::uint8_t* source) { return {ByteExchange::Mode::Pointer, 0xFF, source}; }

}  // namespace vsim
