// Opening a named file without waiting on what the name turns out to be.
#pragma once

#include <cstdio>

// Opens a file as fopen with `mode` would ("r", "rb", "w", "a", "w+b"),
// without ever waiting: a regular file always; with `devices`, also a
// character device (/dev/null) or a FIFO that has someone at its other
// end. Anything else (a directory, a FIFO nobody writes or reads, a
// socket) gives null, with errno EISDIR for a directory and EINVAL for
// any other kind refused (else the failed call's own). The stream blocks
// as usual once open, but for a FIFO or a device opened to write alone
// ("w", "a"): that one stays non-blocking, and every write to it goes
// through write_waiting (peer_wait.h), which waits for its reader in
// slices that a stop request ends.
std::FILE* open_file_nonblocking(const char* path, const char* mode, bool devices);

// The same for open(2) flags (O_RDONLY, O_CREAT, ...): a descriptor that
// blocks as usual once open (a FIFO or device opened O_WRONLY as above),
// or -1 with errno as above.
int open_fd_nonblocking(const char* path, int flags, int mode, bool devices);

// Opens an existing file to write where it stands, without waiting: a
// regular file as fopen's "r+b" (kept whole, to be positioned), a FIFO or
// a character device for writing alone and only once, as the other
// writers here open one. A FIFO opened for reading too and then closed
// would be a writer come and gone: its reader takes that as the end.
std::FILE* open_file_in_place(const char* path);
