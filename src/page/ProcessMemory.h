#pragma once

#include <QList>
#include <QtGlobal>

namespace vistrel {

// Resident memory of process pid in kilobytes (VmRSS), or -1 when it cannot be read.
qint64 ResidentKilobytes(qint64 pid);

// Proportional set size of process pid in kilobytes (its share of the pages it shares), or -1
// when it cannot be read.
qint64 ProportionalKilobytes(qint64 pid);

// CPU time process pid has used, user and system, in milliseconds; -1 when it cannot be read.
qint64 CpuMilliseconds(qint64 pid);

// Memory the system can give without swapping, in megabytes (MemAvailable); -1 when unknown.
qint64 AvailableMemoryMb();

// Whether pid is a process this one started, directly or through a helper (a zygote), so that
// a recycled number never leads to ending someone else's process.
bool IsOwnDescendant(qint64 pid);

// The processes below pid: its children, theirs and so on.
QList<qint64> DescendantsOf(qint64 pid);

// Whether pid is an engine's renderer (its command line says so).
bool IsRendererProcess(qint64 pid);

// Ends pid at once (SIGKILL) if it is one of ours; false when it is not or cannot be ended.
bool EndOwnProcess(qint64 pid);

// Ends pid, one of ours, once its resident memory passes limitMb megabytes; true when it was
// ended. A limit of 0 or less, or no process, ends nothing.
bool EndOverMemoryLimit(qint64 pid, int limitMb);

}  // namespace vistrel
