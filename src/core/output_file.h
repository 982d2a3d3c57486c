#pragma once
// One output file, written so that nothing is lost on the way.
//
// A regular file (or a name that does not exist yet) is written to a new
// temporary file beside it: an unnamed one where the file system offers
// them (O_TMPFILE), so that even a run that is killed leaves nothing behind,
// else a hidden ".NAME.XXXXXX" (the name shortened where it would pass the
// 255-byte limit of a name). The data is checked at every write, forced to
// the disk by commit() (each step checked); only publish() then puts it in
// place of the target by a rename, so a full disk, a cut-off run or a failed
// encoder leaves the old file exactly as it was and no new file. A target
// that is a symbolic link is written where the link points, and the link
// stays. A file that is replaced keeps its mode, and its owner and group as
// far as the process may give them (as cp -p does).
//
// A target that exists and is not a regular file (a character device such as
// /dev/null, a named pipe) cannot be replaced without breaking it, and a
// stream cannot be taken back: it is opened and written into directly. So is
// the standard output: "-", a name that leads into /dev/fd or /proc/self/fd,
// and any name of the very file the standard output was opened on (a
// `>> log.txt` of the shell, say), which is written through the open
// descriptor, at its end when it was opened to append, never replaced.
// Callers that write several files write their streams last, after every
// regular file is committed, and publish all together (publish_all).
//
// Paths are byte strings, passed to the system unchanged, so a name that is
// not UTF-8 is written under exactly its bytes. Every failure is kept as the
// system's reason ("No space left on device"); the object is then failed and
// ignores further writes. An object that is destroyed unpublished removes its
// temporary file. Not shared between threads; distinct objects may be used on
// distinct threads.
//
// Every hidden name made on the way (a temporary file, an old file kept
// aside while several are put in place) is listed, so that
// remove_temporary_files() can clear them when the process is interrupted.

#include <cerrno>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace core {

class OutputFile {
  public:
    // Opens `path` for writing. On failure the object is failed() and error()
    // says why; nothing was created.
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Appends bytes; false (and failed) when the system refused them.
    bool write(const void* data, std::size_t size);
    bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }

    // Marks the content as unusable for a reason of the caller's (an encoder
    // that could not finish, say): the file will not be published.
    void fail(std::string why);

    // Ends the writing: the data is on the disk and the file closed. For a
    // stream, closes it (the standard output stays open). False when failed.
    bool commit();

    // Puts a committed temporary file in place of the target (a stream has
    // nothing to do here). False when failed.
    bool publish();

    // Puts every file of `files` in place, or none of them: the renames are
    // checked first (see replace_problem), the old files are kept aside
    // under hidden names until the last one is in place, and where a rename
    // still fails the ones done are taken back (the old files return, new
    // names are removed). Streams, already written, are passed over. Null
    // when all are in place, else the file that failed, whose error() says
    // why; any other file that had failed earlier is returned first.
    static OutputFile* publish_all(std::span<OutputFile* const> files);

    // Gives up: the temporary file is removed, the target stays as it was.
    void discard();

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    // The target as given.
    const std::string& path() const { return path_; }
    // True when the target is written into directly (device, pipe, "-").
    bool is_stream() const { return stream_; }
    // True when the failure is a pipe whose reader has gone (a program such
    // as head that stopped reading): the reader chose to stop, which is no
    // fault to report.
    bool reader_gone() const { return errno_ == EPIPE; }

  private:
    void set_error_from_errno();
    void close_fd();
    bool name_temp();
    bool keep_old();
    bool put_in_place();
    void take_back();
    void drop_old();

    std::string path_;   // as given
    std::string target_; // where the data ends up (a link resolved)
    std::string temp_;   // the temporary file's name; empty for a stream and
                         // while an unnamed temporary file has no name yet
    std::string kept_;   // the old file kept aside while several are put in place
    std::string error_;
    int errno_ = 0;
    int fd_ = -1;
    int temp_entry_ = -1; // the listings of temp_ and of kept_ (see
    int kept_entry_ = -1; // remove_temporary_files), -1 for none
    bool stream_ = false;
    bool owns_fd_ = true;
    bool unnamed_ = false; // the temporary file is unnamed (O_TMPFILE)
    bool committed_ = false;
    bool published_ = false;
    mode_t mode_ = 0; // the temporary file's mode, given back after the writes
};

// The whole of `bytes` into `path` through an OutputFile: open, write, commit
// and publish. Empty on success, else the system's reason.
std::string write_whole_file(const std::string& path, std::string_view bytes);

// The identity of the file that writing `path` would change: device and inode
// of the file when it exists (so two spellings, hard links and symbolic links
// of one file agree), else of its folder plus the name. "-" is the file the
// standard output is open on, so it agrees with /dev/stdout and with the
// name of a file the output was sent to. Empty when the folder cannot be
// examined.
std::string file_identity(const std::string& path);

// True when writing `path` goes into it directly (see OutputFile): "-", the
// standard output under any name, an existing device or pipe.
bool is_written_into(const std::string& path);

// Empty when the file that `path` names could be put in place by a rename:
// this process may add names to its folder and, in a folder with the sticky
// bit (/tmp, say), may replace the file there. Else why not, in plain words.
// A stream is never replaced, so it has no problem here.
std::string replace_problem(const std::string& path);

// Removes every hidden name listed by the OutputFile objects of this process
// (temporary files not yet in place, old files kept aside) and, where a
// publish_all was half done, takes it back: the old files return, new names
// are removed. Only async-signal-safe calls: made for a signal handler.
void remove_temporary_files() noexcept;

// Makes SIGINT, SIGTERM and SIGHUP first call remove_temporary_files and then
// end the process as the signal would have. A signal that is ignored (as
// nohup leaves SIGHUP) stays ignored.
void remove_temporary_files_on_signals();

// Whether new OutputFile objects may use unnamed temporary files where the
// file system offers them (true at start). Off, every temporary file has a
// hidden name, as on file systems without them: for tests of that path.
void use_unnamed_temporary_files(bool use);

// A size in bytes as people read it: "512 bytes", "1.23 kB", "45.6 MB",
// "789 GB", "1.20 TB" (decimal units, three significant digits).
std::string byte_size_text(double bytes);

} // namespace core
