#pragma once
// One output file, written so that nothing is lost on the way.
//
// A regular file (or a name that does not exist yet) is written to a new
// temporary file beside it. The data is checked at every write, forced to the
// disk and closed (each step checked) by commit(); only publish() then puts
// it in place of the target by a rename, so a full disk, a cut-off run or a
// failed encoder leaves the old file exactly as it was and no new file. A
// target that is a symbolic link is written where the link points, and the
// link stays.
//
// A target that exists and is not a regular file (a character device such as
// /dev/null or /dev/stdout, a named pipe) cannot be replaced without breaking
// it, and a stream cannot be taken back: it is opened and written into
// directly. So is "-", the standard output. Callers that write several files
// write their streams last, after every regular file is committed, and
// publish only when all succeeded.
//
// Paths are byte strings, passed to the system unchanged, so a name that is
// not UTF-8 is written under exactly its bytes. Every failure is kept as the
// system's reason ("No space left on device"); the object is then failed and
// ignores further writes. An object that is destroyed unpublished removes its
// temporary file. Not shared between threads; distinct objects may be used on
// distinct threads.

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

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

    std::string path_;   // as given
    std::string target_; // where the data ends up (a link resolved)
    std::string temp_;   // the temporary file, empty for a stream
    std::string error_;
    int errno_ = 0;
    int fd_ = -1;
    bool stream_ = false;
    bool owns_fd_ = true;
    bool committed_ = false;
    bool published_ = false;
};

// The whole of `bytes` into `path` through an OutputFile: open, write, commit
// and publish. Empty on success, else the system's reason.
std::string write_whole_file(const std::string& path, std::string_view bytes);

// The identity of the file that writing `path` would change: device and inode
// of the file when it exists (so two spellings, hard links and symbolic links
// of one file agree), else of its folder plus the name. "-" is the standard
// output. Empty when the folder cannot be examined.
std::string file_identity(const std::string& path);

// A size in bytes as people read it: "512 bytes", "1.23 kB", "45.6 MB",
// "789 GB", "1.20 TB" (decimal units, three significant digits).
std::string byte_size_text(double bytes);

} // namespace core
