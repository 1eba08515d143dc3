// Stream-based file object.
#include "platform/classlib/CStdioFile.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/classlib/CException.h"

// Carries the file operations over to a C runtime stream, whose buffering and position replace
// direct use of the descriptor. The descriptor is still recorded in m_hFile, but an owned one is
// closed through its stream, under the ownership mark that the base class's Opened sets.
IMPLEMENT_DYNAMIC(CStdioFile, CFile)

// Construction and opening
CStdioFile::CStdioFile() : m_pStream(nullptr) {}

CStdioFile::CStdioFile(std::FILE* stream) : m_pStream(stream) {
    m_hFile = stream ? fileno(stream) : hFileNull;
}

CStdioFile::CStdioFile(const char* fileName, unsigned flags) : CStdioFile() {
    CFileException error;
    if (!Open(fileName, flags, &error))
        CFileException::Throw(error.m_cause, error.m_lOsError, fileName);
}

CStdioFile::~CStdioFile() {
    if (m_pStream && m_bCloseOnDelete) std::fclose(m_pStream);
    // The base destructor runs next and, with the ownership mark still set, would close the
    // descriptor again if it were left here.
    m_hFile = hFileNull; // the descriptor went with the stream
}

bool CStdioFile::Open(const char* fileName, unsigned flags, CFileException* error) {
    Abort();
    const char* mode = "r";
    switch (flags & 3u) {
    case modeWrite:
        // Plain modeWrite appends: 0x0001 gives "a", while 0x1001 with modeCreate gives "w" and
        // empties the file.
        mode = (flags & modeCreate) && !(flags & modeNoTruncate) ? "w" : "a";
        break;
    case modeReadWrite:
        mode = (flags & modeCreate) && !(flags & modeNoTruncate) ? "w+" : "r+";
        break;
    default:
        break;
    }
    std::FILE* stream = fileName ? std::fopen(fileName, mode) : nullptr;
    if (!stream) return OpenFailed(fileName, error);
    m_pStream = stream;
    return Opened(fileno(stream), fileName);
}

// Text lines
void CStdioFile::WriteString(const char* text) {
    if (text) Write(text, static_cast<unsigned>(std::strlen(text)));
}

bool CStdioFile::ReadString(CString& line) {
    std::string text;
    int c;
    // The character stays an int until it is stored, so that a 0xFF byte is not taken for EOF.
    while ((c = std::fgetc(m_pStream)) != EOF && c != '\n')
        text += static_cast<char>(c);
    if (c == EOF && std::ferror(m_pStream)) CFileException::ThrowErrno(errno, m_strFileName);
    line = CString(text);
    // A last line without '\n' still counts: "a\nb" answers true twice, then false. An empty line
    // answers true with empty text.
    return c != EOF || !text.empty();
}

// Reading and writing
unsigned CStdioFile::Read(void* buffer, unsigned count) {
    const size_t n = std::fread(buffer, 1, count, m_pStream);
    // A short count alone means the end of the file; the stream's error flag tells a failure
    // apart.
    if (n < count && std::ferror(m_pStream)) CFileException::ThrowErrno(errno, m_strFileName);
    return static_cast<unsigned>(n);
}

void CStdioFile::Write(const void* buffer, unsigned count) {
    if (count && std::fwrite(buffer, 1, count, m_pStream) != count)
        CFileException::ThrowErrno(errno ? errno : ENOSPC, m_strFileName);
}

// Position and length
uint64_t CStdioFile::Seek(int64_t offset, int from) {
    const int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
    if (std::fseek(m_pStream, static_cast<long>(offset), whence) != 0)
        CFileException::Throw(CFileException::badSeek, errno, m_strFileName);
    return GetPosition();
}

uint64_t CStdioFile::GetPosition() const {
    const long at = std::ftell(m_pStream);
    if (at < 0) CFileException::Throw(CFileException::badSeek, errno, m_strFileName);
    return static_cast<uint64_t>(at);
}

uint64_t CStdioFile::GetLength() const {
    // The length is found by moving to the end and back, so the position is saved first and
    // restored afterwards.
    const long at = std::ftell(m_pStream);
    if (at < 0 || std::fseek(m_pStream, 0, SEEK_END) != 0)
        CFileException::Throw(CFileException::badSeek, errno, m_strFileName);
    const long length = std::ftell(m_pStream);
    std::fseek(m_pStream, at, SEEK_SET);
    return length < 0 ? 0 : static_cast<uint64_t>(length);
}

void CStdioFile::Flush() {
    if (m_pStream && std::fflush(m_pStream) != 0) CFileException::ThrowErrno(errno, m_strFileName);
}

// Closing
void CStdioFile::Close() {
    // The members are cleared before fclose, which can fail and throw; the object is then already
    // closed and its destructor leaves the stream alone.
    std::FILE* stream = m_pStream;
    const bool owned = m_bCloseOnDelete;
    m_pStream = nullptr;
    m_hFile = hFileNull;
    m_bCloseOnDelete = false;
    if (stream && owned && std::fclose(stream) != 0)
        CFileException::ThrowErrno(errno, m_strFileName);
}

void CStdioFile::Abort() {
    if (m_pStream && m_bCloseOnDelete) std::fclose(m_pStream);
    m_pStream = nullptr;
    m_hFile = hFileNull;
    m_bCloseOnDelete = false;
}
