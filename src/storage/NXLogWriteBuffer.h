// NXLogWriteBuffer: a file layer under SQLite that gathers a connection's consecutive writes to
// the write-ahead log into one system call. SQLite writes the log a frame at a time, a header
// and a page in two calls; a batch of a sync run appends hundreds to thousands of frames per
// commit, and on a virtual machine each call costs more than copying its page.
#pragma once

class NXLogWriteBuffer {
public:
    // The name of the file layer to open connections with (SQLite's default under it), made
    // known to SQLite at the first call; null when it could not be (the default layer is then
    // used). Safe on any thread.
    //
    // What it promises: gathered writes reach the file before anything else the connection does
    // with the log (read, sync, size, truncate, close), before the connection publishes new
    // frames to others (the memory barrier of the log's shared index) and before it gives up
    // the log's write lock (a rolled-back transaction's frames land while it still holds it, as
    // they would unbuffered). A commit's frames are written once its last frame is whole, so a
    // write the file refuses fails that commit; what cannot be written when the write lock goes
    // (only a failed or rolled-back transaction's frames) is dropped, never written later. So no
    // other connection can see a frame that is not in the file, and the order of the file's
    // contents at every commit is what SQLite wrote.
    static const char* vfsName();

    // At most this many bytes are held before they are written: a sync run's commit of some
    // 900 pages in one call. Written in pieces of 128 KiB instead, the same bytes cost a third
    // more to write and to sync on this kind of disk.
    static constexpr int kCapacity = 4 * 1024 * 1024;
};
