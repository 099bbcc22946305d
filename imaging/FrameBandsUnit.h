#pragma once
// One picture's work shared by the calling thread and, when it is given one,
// a helper thread from a pool: the rows (or columns) are cut into bands that
// either thread takes in turn, and the call returns once every band is done.
//
// The caller never waits for a helper that has not started: it takes every
// band left and closes the pass; it waits only for a band the helper is
// working on. So a helper whose pool has no free thread costs the request
// only, and the result is the same whichever thread drew which band, as long
// as each band's work depends on its own range alone.

#include <functional>

class QThreadPool;

// Runs Work(Worker, From, End) over First..Last (Last excluded) in bands of
// Step: on the calling thread (Worker 0) and, Helper given and more than one
// band to do, on a thread of Helper (Worker 1) at the same time. A failure in
// either thread's Work is thrown again on the calling thread once the pass
// is closed (the other thread's bands may then be left undone).
void ForBands(int First, int Last, int Step, QThreadPool* Helper,
              const std::function<void(int Worker, int From, int End)>& Work);
