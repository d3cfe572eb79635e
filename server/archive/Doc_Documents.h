#pragma once

// The archive's documents and their versions. A document is a Doc_Store row with one or more
// Doc_Ver rows; each version is a file in the directory of the document's folder under a stored
// name (Doc_Archive). The archive client's calls of this unit (DocDocExists, DocDocAddNew,
// DocDocCheckIn, DocDocUndoCheckout, DocDocCopyOut, DocDocCopyOutForPreview, DocNameExistCount)
// work under the archive's conventions.
//
// Life cycle: added (version 0, checked in: Status_ID 0) -> checked out (Status_ID 1; User_id
// the user who took it, Doc_path the client-side path it went to) -> checked in with a changed
// file (the next version, largest + 1, becomes current: Doc_Store.Doc_ver) or undone (checked
// in, no new version). Status_Date is the server's date at each change of state. While a
// document is checked out, only the user who took it may check it in. Every version added also
// counts in its folder's Doc_count.
//
// A new version's file is written first under a temporary name and checked; it gets its real
// name once its rows are committed, and is removed again when they cannot be written.
//
// Sizes and checksums: Doc_size is the number of bytes received, whatever size the client
// declared (the declared size is not used); Doc_size is a 32-bit column, so a file of 2 GiB
// (2147483648 bytes) or more is refused (FileTooLargeText). The client's checksum (pDocCRC) must
// be the CRC-32 of the bytes received (FileCrc32; the 32 bits as a signed integer): a file whose
// bytes do not match it is refused (CrcMismatchText) and nothing is written.

#include "core/Money.h"
#include "core/Server_Limits.h"
#include "server/archive/Doc_Archive.h"
#include <QString>

class TDbConnection;

// The most characters a document's name may have.
constexpr int kMaxDocNameLength = 256;

// The extension of a file name, without its dot: what follows the last "." of the last name
// component; empty when there is none ("a.tar.gz" gives "gz", "c:\\x.y\\name" gives "").
QString DocNameExtension(const QString &docName);

// The Type_id of File_Type whose File_ext is the extension, letter case ignored; 0 when none.
int DocTypeOf(TDbConnection &db, const QString &docName);

// The largest file the archive stores: the largest value of Doc_size.
constexpr qint64 kMaxArchiveFileSize = ServerLimitDefault(TServerLimit::ArchiveFileSize);

// The refusals of a file that cannot be stored, in the session's language.
QString FileTooLargeText(qint64 size);
QString CrcMismatchText(int declared, int received);

// The CRC-32 (as zlib and ZIP files compute it) of the bytes as the 32-bit integer the archive
// client sends: its bits unchanged, so values of 2^31 and above are negative.
int FileCrc32(const QByteArray &data);

// Raises Exception with FileTooLargeText or CrcMismatchText when the upload cannot be stored
// under the declared checksum.
void CheckUploadedFile(const QByteArray &data, int declaredCrc);

// ---- The archive client's calls ---------------------------------------------------------------
//
// Published by the session's data methods under the same names (server/Method_Admin.h says what each
// takes and answers); each runs on the archive session it is given.

bool DocDocExists(TArchiveSession &admin, int pDoc_CRC, QString &FileName, int &pDoc_id, QString &pPath, int PuserID);
int DocDocAddNew(TArchiveSession &admin, const QString &pDocName, const QString &pDocPath, Money treatment_ID,
                 int pFolder_id, int pDocSize, int pDocCRC, int pUser_ID, const QByteArray &pFileData,
                 const TRpcCallback &pCallBack);
bool DocDocCheckIn(TArchiveSession &admin, Money treatment_ID, int pFolder_id, int pDoc_id, int pDocCRC, int pDocSize,
                   int pUser_ID, const QByteArray &pFileData, const QString &pRemark, const TRpcCallback &pCallBack);
bool DocDocUndoCheckout(TArchiveSession &admin, int pFolder_id, int pDoc_id, int pUser_ID);
TRpcStream DocDocCopyOut(TArchiveSession &admin, int pFolder_id, int pDoc_id, int pUser_ID, const QString &CheckPath,
                         int &FIndex);
TRpcStream DocDocCopyOutForPreview(TArchiveSession &admin, int pFolder_id, int pDoc_id, int pUser_ID,
                                   const QString &CheckPath, int &FIndex);
int DocNameExistCount(TArchiveSession &admin, const QString &TableName, const QString &CRI);
