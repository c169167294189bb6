// A termination request carried from the thread that takes the signals to the main
// thread, which runs the end-of-program sequence at its next safe point: after the
// statement or file copy under way, or at once from the sleep between fetch cycles.
#pragma once

class PackerStop {
 public:
  using Handler = void (*)(int signalNum);

  // Records the signal and wakes a sleeping sleepFor; the first one wins.
  static void request(int signalNum);
  // The recorded signal, 0 when none.
  static int requested();
  // The sequence safePoint runs; without one safePoint does nothing.
  static void setHandler(Handler handler);
  // Runs the handler (which does not return) when a stop was requested.
  static void safePoint();
  // Sleeps up to `seconds`, less when a stop is requested, then passes a safe point.
  static void sleepFor(int seconds);
};
