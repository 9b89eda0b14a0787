#pragma once

// Where a recording is written while it records, and how it gets the name
// the user gave it.
//
// The file is always one this recording made, new and exclusive (O_EXCL):
// a link planted under the name, or beside it, is never followed, and no
// existing file is ever written to. When the name is free, the file is made
// under it, so that a program killed while it records leaves the recording
// under the user's name, playable up to its last chunk. When the name is
// taken (an older file, or a link), the recording goes to a new file beside
// it, named after it ("NAME.录象中-XXXXXXXXXX"), and takes the name by a
// rename when it ends: until then the old file stays whole, and a program
// killed meanwhile leaves both, the old file and the recording so far.
//
// Only a regular file, or a link that leads to one or nowhere, may be
// replaced: a folder, a FIFO, a device or a socket under the name is refused
// before anything is made, without opening it (opening a FIFO waits for a
// reader).

#include <QString>

#include <sys/types.h>

namespace pixvane {

class RecordingTarget {
  public:
    RecordingTarget() = default;
    // Closes the file if it was not handed over; the file itself stays.
    ~RecordingTarget();
    RecordingTarget(const RecordingTarget&) = delete;
    RecordingTarget& operator=(const RecordingTarget&) = delete;

    // Makes the file for a recording under `path`. Empty when it was made;
    // otherwise why not, for the user, with the path.
    QString create(const QString& path);

    // The open file, for writing; handed over once, -1 after.
    int takeDescriptor();
    // The name the user gave.
    const QString& path() const { return m_path; }
    // Where the file is while it records: `path()`, or the new file beside
    // it that replaces it at the end.
    const QString& writingPath() const { return m_writing; }

    // Gives the recording the user's name, by a rename where it replaces a
    // file. Empty when done; otherwise why not, for the user, and the
    // recording stays under writingPath().
    QString commit();
    // Removes the file this recording made (nothing in it worth keeping),
    // unless another file has taken its name meanwhile.
    void discard();

  private:
    QString m_path;
    QString m_writing;
    int m_fd = -1;
    bool m_replaces = false;  // the name was taken: the file is beside it
    dev_t m_device = 0;       // of the file made
    ino_t m_inode = 0;
};

}  // namespace pixvane
