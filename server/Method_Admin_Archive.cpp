/*
 * Exposes the archive calls as member functions of TMethodAdmin and publishes them by name for RPC
 * clients. Most members pass *this, as the session, and their own arguments to a free function of
 * the same name in a server/archive unit, and return its result unchanged. A few table-file calls
 * do more: they start the call on the private object d, have the table, field or criteria accepted
 * there, and return an empty result without forwarding when that is refused. Registration at the
 * end ties each member to its published name and to the login or permission a caller must have.
 */
#include "server/Method_Admin.h"
#include "server/Method_Admin_p.h"

#include "rpc/RpcDispatcher.h"
#include "server/archive/Doc_Archive.h"
#include "server/archive/Doc_Classes.h"
#include "server/archive/Doc_Documents.h"
#include "server/archive/Doc_Folders.h"
#include "server/archive/Doc_Keywords.h"
#include "server/archive/Doc_Moves.h"
#include "server/archive/Doc_Properties.h"
#include "server/archive/Doc_Relations.h"
#include "server/archive/Doc_Settings.h"
#include "server/archive/Doc_Table_Files.h"

// The archive's calls run on the session's data methods (TArchiveSession); each unit of
// server/archive says what its calls do.

// ---------------------------------------------------------------------------------------------
// Doc_Classes
// ---------------------------------------------------------------------------------------------

bool TMethodAdmin::DocUpdateClassFieldsData(int pFolder_id, int pDoc_id, Money pTreatment_id, const QString &sFieldData,
                                            int pUser_ID)
{
    // The leading :: is essential, here and in the other forwarders. Inside a member, the
    // unqualified name finds TMethodAdmin's own function first and hides the free one of the same
    // name, so without :: the call would be matched against the member, which has no session
    // parameter, and would not compile.
    return ::DocUpdateClassFieldsData(*this, pFolder_id, pDoc_id, pTreatment_id, sFieldData, pUser_ID);
}

// Works on a department and employee pair in place of the folder, document and treatment ids of
// DocUpdateClassFieldsData. Both ids are Money, so exchanging them compiles without complaint;
// department comes first.
bool TMethodAdmin::DocUpdateEmpDeptClassFieldsData(Money Pdept_ID, Money PEmp_ID, const QString &sFieldData,
                                                   int pUser_ID)
{
    return ::DocUpdateEmpDeptClassFieldsData(*this, Pdept_ID, PEmp_ID, sFieldData, pUser_ID);
}

// One read call covers both sets of owners that the two update calls split between them: document,
// folder and treatment, or department and employee. The document id comes before the folder id
// here, while DocUpdateClassFieldsData takes the folder first. The text comes back through
// sFieldData, and the bool is a separate result.
bool TMethodAdmin::DocGetClassFieldsData(Money pDoc_id, Money pFolder_id, Money pTreatment_id, Money Pdept_ID,
                                         Money PEmp_ID, QString &sFieldData)
{
    return ::DocGetClassFieldsData(*this, pDoc_id, pFolder_id, pTreatment_id, Pdept_ID, PEmp_ID, sFieldData);
}

// Gives two answers at once: the returned string and the CanModifyField flag, which is a reference
// into the caller's variable. The pair belongs together, so a caller should take both from the
// same call.
QString TMethodAdmin::DocGetNextClassField_ID(int pClass_ID, int pField_Id, bool &CanModifyField)
{
    return ::DocGetNextClassField_ID(*this, pClass_ID, pField_Id, CanModifyField);
}

// Asks about a class without a user id, whereas DocDeleteClass takes one. The two are separate
// calls and nothing here holds state between them, so a yes from this one may be out of date by
// the time the delete arrives.
bool TMethodAdmin::DocCanDeleteClass(int pClass_ID)
{
    return ::DocCanDeleteClass(*this, pClass_ID);
}

// Needs the class as well as the field, because the question concerns a field within one class.
// DocCanDeleteCustomField asks about the field id alone, so the two answers are not
// interchangeable.
bool TMethodAdmin::DocCanDeleteClassField(int pClass_ID, int pField_Id)
{
    return ::DocCanDeleteClassField(*this, pClass_ID, pField_Id);
}

bool TMethodAdmin::DocCanDeleteCustomField(int pField_Id)
{
    return ::DocCanDeleteCustomField(*this, pField_Id);
}

// The spelling Vlaue is part of the member name, the free function name and the published name
// alike. Changing one of them alone breaks either the build or the clients that call by that name.
bool TMethodAdmin::DocCanDeleteVlaueLists(int pList_id)
{
    return ::DocCanDeleteVlaueLists(*this, pList_id);
}

bool TMethodAdmin::DocDeleteClass(int pClass_ID, int pUser_ID)
{
    return ::DocDeleteClass(*this, pClass_ID, pUser_ID);
}

bool TMethodAdmin::DocDeleteCustomField(int pField_Id, int pUser_ID)
{
    return ::DocDeleteCustomField(*this, pField_Id, pUser_ID);
}

// Published with a stricter requirement than the other delete calls: the caller needs the
// CanEditPerm flag, where DocDeleteClass and DocDeleteCustomField ask for a login. That rule sits
// in the registration, not in this body, so a direct C++ call does not pass through it.
bool TMethodAdmin::DocDeleteVlaueLists(int pList_id, int pUser_ID)
{
    return ::DocDeleteVlaueLists(*this, pList_id, pUser_ID);
}

// The list text is returned in List and the bool is the function's own result, so an empty List
// and a false result are two different things for the caller to test.
bool TMethodAdmin::DocGetList(int pList_id, QString &List)
{
    return ::DocGetList(*this, pList_id, List);
}

// FieldList_ids and SQLWhere are both plain strings next to each other, so a swapped pair would
// compile. FieldsNames is the output, filled through the reference.
bool TMethodAdmin::DocAddCalssFieldsToDocListView(const QString &FieldList_ids, const QString &SQLWhere,
                                                  QString &FieldsNames)
{
    return ::DocAddCalssFieldsToDocListView(*this, FieldList_ids, SQLWhere, FieldsNames);
}

// Same shape as DocAddCalssFieldsToDocListView, but the condition arrives as EncrSQLWhere. It is
// handed on exactly as received; no conversion happens at this level, so passing it to the plain
// variant instead would treat the text as if it were already a readable condition.
bool TMethodAdmin::DocAddCalssFieldsEncrToDocListView(const QString &FieldList_ids, const QString &EncrSQLWhere,
                                                      QString &FieldsNames)
{
    return ::DocAddCalssFieldsEncrToDocListView(*this, FieldList_ids, EncrSQLWhere, FieldsNames);
}

// ---------------------------------------------------------------------------------------------
// Doc_Documents
// ---------------------------------------------------------------------------------------------

bool TMethodAdmin::DocDocExists(int pDoc_CRC, QString &FileName, int &pDoc_id, QString &pPath, int PuserID)
{
    // FileName, pDoc_id and pPath are non-const references, so the caller's variables can be
    // changed by the lookup. A caller that still needs its original file name afterwards should
    // keep a copy.
    return ::DocDocExists(*this, pDoc_CRC, FileName, pDoc_id, pPath, PuserID);
}

// Returns an int where DocDocCheckIn returns a bool, so the two results cannot be tested the same
// way. Size comes before CRC here, but CRC before size in DocDocCheckIn. Both are int, so a call
// copied from one to the other compiles with the values exchanged: a size of 2048 would be taken
// as the CRC.
int TMethodAdmin::DocDocAddNew(const QString &pDocName, const QString &pDocPath, Money treatment_ID, int pFolder_id,
                               int pDocSize, int pDocCRC, int pUser_ID, const QByteArray &pFileData,
                               const TRpcCallback &pCallBack)
{
    return ::DocDocAddNew(*this, pDocName, pDocPath, treatment_ID, pFolder_id, pDocSize, pDocCRC, pUser_ID, pFileData,
                          pCallBack);
}

// Takes an existing document's id, which DocDocAddNew does not, plus a remark. Mind the order of
// the int arguments: folder, document, CRC, size, user.
bool TMethodAdmin::DocDocCheckIn(Money treatment_ID, int pFolder_id, int pDoc_id, int pDocCRC, int pDocSize,
                                 int pUser_ID, const QByteArray &pFileData, const QString &pRemark,
                                 const TRpcCallback &pCallBack)
{
    return ::DocDocCheckIn(*this, treatment_ID, pFolder_id, pDoc_id, pDocCRC, pDocSize, pUser_ID, pFileData, pRemark,
                           pCallBack);
}

bool TMethodAdmin::DocDocUndoCheckout(int pFolder_id, int pDoc_id, int pUser_ID)
{
    return ::DocDocUndoCheckout(*this, pFolder_id, pDoc_id, pUser_ID);
}

// The answer comes in two parts: the returned stream and FIndex, written through the reference.
// Both have to reach the client for the copy-out to be complete.
TRpcStream TMethodAdmin::DocDocCopyOut(int pFolder_id, int pDoc_id, int pUser_ID, const QString &CheckPath, int &FIndex)
{
    return ::DocDocCopyOut(*this, pFolder_id, pDoc_id, pUser_ID, CheckPath, FIndex);
}

// Has the same signature as DocDocCopyOut, so wiring one to the other's free function would go
// unnoticed by the compiler. The word ForPreview has to match on both sides of the call.
TRpcStream TMethodAdmin::DocDocCopyOutForPreview(int pFolder_id, int pDoc_id, int pUser_ID, const QString &CheckPath,
                                                 int &FIndex)
{
    return ::DocDocCopyOutForPreview(*this, pFolder_id, pDoc_id, pUser_ID, CheckPath, FIndex);
}

// CRI is condition text that is passed on unchanged together with the table name. The result is a
// number and not a flag, so a caller asking whether a name is taken compares it with zero.
int TMethodAdmin::DocNameExistCount(const QString &TableName, const QString &CRI)
{
    return ::DocNameExistCount(*this, TableName, CRI);
}

// ---------------------------------------------------------------------------------------------
// Doc_Folders
// ---------------------------------------------------------------------------------------------

QString TMethodAdmin::GetNextFolderCode(int parent_Id)
{
    return ::GetNextFolderCode(*this, parent_Id);
}

// A separate published call from GetNextFolderCode, with its own free function. The signatures are
// identical, so merging or crossing the two would compile, yet could change what existing clients
// receive.
QString TMethodAdmin::DocGetNextFolderCode(int parent_Id)
{
    return ::DocGetNextFolderCode(*this, parent_Id);
}

// Returns an int, while the edit, delete, lock, unlock and move calls for folders return a bool.
// Treating the result as a plain success flag would throw away the number.
int TMethodAdmin::DocFolderAdd(int pParent_id, const QString &pFolderName, const QString &strUserList, int pUser_ID)
{
    return ::DocFolderAdd(*this, pParent_id, pFolderName, strUserList, pUser_ID);
}

bool TMethodAdmin::DocFolderEdit(int pFolder_id, const QString &pFolderName, const QString &strUserList, int pUser_ID)
{
    return ::DocFolderEdit(*this, pFolder_id, pFolderName, strUserList, pUser_ID);
}

bool TMethodAdmin::DocFolderDelete(int pFolder_id, int pUser_ID)
{
    return ::DocFolderDelete(*this, pFolder_id, pUser_ID);
}

bool TMethodAdmin::DocFolderLock(int pFolder_id, int pUser_ID)
{
    return ::DocFolderLock(*this, pFolder_id, pUser_ID);
}

bool TMethodAdmin::DocFolderUnlock(int pFolder_id, int pUser_ID)
{
    return ::DocFolderUnlock(*this, pFolder_id, pUser_ID);
}

// The new parent comes before the old one, the reverse of DocDocMove and DocTreatmentMove. To move
// folder 7 from parent 3 to parent 4 the arguments are 7, 4, 3; for document 7 going from folder 3
// to folder 4 they are 7, 3, 4. All are int, so the compiler cannot catch a mix-up.
bool TMethodAdmin::DocFolderMove(int pFolder_id, int pNewParent_id, int pOldParent, int pUser_ID)
{
    return ::DocFolderMove(*this, pFolder_id, pNewParent_id, pOldParent, pUser_ID);
}

// Several children have to fit in a single QString, so the caller must take the text apart
// according to the format that the free function of this name writes.
QString TMethodAdmin::DocFolderChildren(int pFolder_id)
{
    return ::DocFolderChildren(*this, pFolder_id);
}

QString TMethodAdmin::DocFolderTotalDocSize(int pFolder_id, int pUser_ID)
{
    return ::DocFolderTotalDocSize(*this, pFolder_id, pUser_ID);
}

// Shares its signature with DocFolderTotalDocSize and differs by the word All, so check the name
// on both sides when editing. Both return the size as text, which a caller has to convert before
// doing arithmetic with it.
QString TMethodAdmin::DocFolderAllTotalDocSize(int pFolder_id, int pUser_ID)
{
    return ::DocFolderAllTotalDocSize(*this, pFolder_id, pUser_ID);
}

QString TMethodAdmin::DocFolderFullPath(int pFolder_id, const QString &pDelimiter)
{
    return ::DocFolderFullPath(*this, pFolder_id, pDelimiter);
}

// Published beside DocFolderFullPath with the same parameters but a different free function. The
// delimiter is the caller's choice in both, so a client that splits the path again must use the
// same one it sent.
QString TMethodAdmin::FolderFullPath(int pFolder_id, const QString &pDelimiter)
{
    return ::FolderFullPath(*this, pFolder_id, pDelimiter);
}

// ---------------------------------------------------------------------------------------------
// Doc_Keywords
// ---------------------------------------------------------------------------------------------

bool TMethodAdmin::DocGetDocKeywords(int pDoc_id, QString &pKeywords, int pUser_ID)
{
    return ::DocGetDocKeywords(*this, pDoc_id, pKeywords, pUser_ID);
}

// Treatments are identified by a Money value, while documents and folders use int. The user id
// comes last, after the output string, in both keyword reads.
bool TMethodAdmin::DocGetTreatmentKeywords(Money pTreatmentID, QString &pKeywords, int pUser_ID)
{
    return ::DocGetTreatmentKeywords(*this, pTreatmentID, pKeywords, pUser_ID);
}

// Carries treatment, folder and document ids together, whereas DocUpdateTreatMentKeywords carries
// the treatment alone. pKeywords is an input here; in the two reads above the same name is the
// output.
bool TMethodAdmin::DocUpdateDocKeywords(Money pTreatment_id, int pFolder_id, int pDoc_id, const QString &pKeywords,
                                        int pUser_ID)
{
    return ::DocUpdateDocKeywords(*this, pTreatment_id, pFolder_id, pDoc_id, pKeywords, pUser_ID);
}

bool TMethodAdmin::DocUpdateTreatMentKeywords(Money pTreatment_id, const QString &pKeywords, int pUser_ID)
{
    return ::DocUpdateTreatMentKeywords(*this, pTreatment_id, pKeywords, pUser_ID);
}

// ---------------------------------------------------------------------------------------------
// Doc_Moves
// ---------------------------------------------------------------------------------------------

bool TMethodAdmin::DocDocMove(int pDoc_id, int POldFolder_ID, int PNewFolder_Id, int pUser_ID)
{
    return ::DocDocMove(*this, pDoc_id, POldFolder_ID, PNewFolder_Id, pUser_ID);
}

bool TMethodAdmin::DocDocLock(int pFolder_id, int pDoc_id, int pUser_ID)
{
    return ::DocDocLock(*this, pFolder_id, pDoc_id, pUser_ID);
}

bool TMethodAdmin::DocDocUnLock(int pFolder_id, int pDoc_id, int pUser_ID)
{
    return ::DocDocUnLock(*this, pFolder_id, pDoc_id, pUser_ID);
}

// Document first, then folder: the opposite of DocDocLock and DocDocUnLock just above, which take
// the folder first. For document 12 in folder 5 the delete starts with 12, 5 and the lock with 5,
// 12. A swapped pair compiles and would address folder 12 and document 5.
bool TMethodAdmin::DocDocDelete(int pDoc_id, int pFolder_id, int pUser_ID)
{
    return ::DocDocDelete(*this, pDoc_id, pFolder_id, pUser_ID);
}

bool TMethodAdmin::DocTreatmentLock(Money pTreatment_id, int pUser_ID)
{
    return ::DocTreatmentLock(*this, pTreatment_id, pUser_ID);
}

bool TMethodAdmin::DocTreatmentUnLock(Money pTreatment_id, int pUser_ID)
{
    return ::DocTreatmentUnLock(*this, pTreatment_id, pUser_ID);
}

bool TMethodAdmin::DocTreatmentMove(Money pTreatmentID, int POldFolder_ID, int PNewFolder_Id, int pUser_ID)
{
    return ::DocTreatmentMove(*this, pTreatmentID, POldFolder_ID, PNewFolder_Id, pUser_ID);
}

// Takes no folder id, unlike DocDocDelete, so whatever folder the treatment belongs to has to be
// found from the treatment id itself.
bool TMethodAdmin::DocTreatmentDelete(Money pTreatmentID, int pUser_ID)
{
    return ::DocTreatmentDelete(*this, pTreatmentID, pUser_ID);
}

// ---------------------------------------------------------------------------------------------
// Doc_Properties
// ---------------------------------------------------------------------------------------------

bool TMethodAdmin::DocGetFolderProp(int pFolder_id, int pUser_ID, QString &PDoc_Remark, int &pDoc_Class_Id,
                                    QString &pClassName, QString &KeyWords, QString &ClassData)
{
    return ::DocGetFolderProp(*this, pFolder_id, pUser_ID, PDoc_Remark, pDoc_Class_Id, pClassName, KeyWords, ClassData);
}

// pFolder_id is the folder asked about and pDocFolder_ID is an output, so they must not be merged
// into one variable. Two classes come back, each with an id, a name and a data string: one for the
// document and one for the folder. Their types match pair by pair, which means that crossing
// pDoc_Class_Id with pFolder_Class_Id, or ClassData with FolderClassData, would compile and return
// the wrong half.
bool TMethodAdmin::DocGetFolderDocProp(int pFolder_id, int pDoc_id, int pUser_ID, int &pDocFolder_ID,
                                       QString &PDoc_Remark, int &pDoc_Class_Id, QString &pClassName,
                                       int &pFolder_Class_Id, QString &pFolderClass_Name, QString &KeyWords,
                                       QString &ClassData, QString &FolderClassData)
{
    return ::DocGetFolderDocProp(*this, pFolder_id, pDoc_id, pUser_ID, pDocFolder_ID, PDoc_Remark, pDoc_Class_Id,
                                 pClassName, pFolder_Class_Id, pFolderClass_Name, KeyWords, ClassData, FolderClassData);
}

// Returns the same nine outputs in the same order as DocGetFolderDocProp, but looks them up by
// treatment alone. Keep the two lists in step, as position is what tells the outputs apart.
bool TMethodAdmin::DocGetFolderTreatmentProp(Money pTreatment_id, int pUser_ID, int &pDocFolder_ID,
                                             QString &PDoc_Remark, int &pDoc_Class_Id, QString &pClassName,
                                             int &pFolder_Class_Id, QString &pFolderClass_Name, QString &KeyWords,
                                             QString &ClassData, QString &FolderClassData)
{
    return ::DocGetFolderTreatmentProp(*this, pTreatment_id, pUser_ID, pDocFolder_ID, PDoc_Remark, pDoc_Class_Id,
                                       pClassName, pFolder_Class_Id, pFolderClass_Name, KeyWords, ClassData,
                                       FolderClassData);
}

// Differs from DocGetFolderDocProp in two places: there is no KeyWords output, and two assignment
// ids follow at the end, FCurrent_Assignment_Id before DCurrent_Assignment_Id. Because KeyWords is
// absent, ClassData comes directly after pFolderClass_Name.
bool TMethodAdmin::DocGetFolderDocAssignmentProp(int pFolder_id, int pDoc_id, int pUser_ID, int &pDocFolder_ID,
                                                 QString &PDoc_Remark, int &pDoc_Class_Id, QString &pClassName,
                                                 int &pFolder_Class_Id, QString &pFolderClass_Name, QString &ClassData,
                                                 QString &FolderClassData, int &FCurrent_Assignment_Id,
                                                 int &DCurrent_Assignment_Id)
{
    return ::DocGetFolderDocAssignmentProp(*this, pFolder_id, pDoc_id, pUser_ID, pDocFolder_ID, PDoc_Remark,
                                           pDoc_Class_Id, pClassName, pFolder_Class_Id, pFolderClass_Name, ClassData,
                                           FolderClassData, FCurrent_Assignment_Id, DCurrent_Assignment_Id);
}

// pDocFolder_ID is passed by value here, although the matching read returns it by reference. The
// order also changes: the class id comes after the texts when writing and before them when
// reading, so an argument list cannot be copied from one to the other.
bool TMethodAdmin::DocUpdateFolderDocProp(int pDoc_id, int pDocFolder_ID, Money pTreatment_id,
                                          const QString &PDoc_Remark, const QString &KeyWords, const QString &ClassData,
                                          int pDoc_Class_Id, int pUser_ID)
{
    return ::DocUpdateFolderDocProp(*this, pDoc_id, pDocFolder_ID, pTreatment_id, PDoc_Remark, KeyWords, ClassData,
                                    pDoc_Class_Id, pUser_ID);
}

bool TMethodAdmin::DocUpdateFolderTreatmentProp(Money pTreatmentID, const QString &PDoc_Remark, const QString &KeyWords,
                                                const QString &ClassData, int pDoc_Class_Id, int pUser_ID)
{
    return ::DocUpdateFolderTreatmentProp(*this, pTreatmentID, PDoc_Remark, KeyWords, ClassData, pDoc_Class_Id,
                                          pUser_ID);
}

// ---------------------------------------------------------------------------------------------
// Doc_Relations
// ---------------------------------------------------------------------------------------------

bool TMethodAdmin::DocAddDocRelationShip(int MainDoc_ID, int Related_Doc_ID, int pFolder_id, int pUser_ID)
{
    // Which document is the main one is decided by position, and nothing here reorders the pair. A
    // call with 5 and 9 goes on as main 5, related 9, so deletes and queries should name the two
    // in the same order.
    return ::DocAddDocRelationShip(*this, MainDoc_ID, Related_Doc_ID, pFolder_id, pUser_ID);
}

bool TMethodAdmin::DocDeleteRelatedDoc(int MainDoc_ID, int Related_Doc_ID, int pFolder_id, int pUser_ID)
{
    return ::DocDeleteRelatedDoc(*this, MainDoc_ID, Related_Doc_ID, pFolder_id, pUser_ID);
}

bool TMethodAdmin::DocISDocRelated(int MainDoc_ID, int Related_Doc_ID, int pUser_ID)
{
    return ::DocISDocRelated(*this, MainDoc_ID, Related_Doc_ID, pUser_ID);
}

// Three int values follow each other: folder, user, relation. Rel_ID and RelName are both sent by
// the caller and are not compared with each other at this level.
bool TMethodAdmin::DocAddTreatmentRelationShip(Money Maintreatment_ID, Money Related_Treatment_ID, int pFolder_id,
                                               int pUser_ID, int Rel_ID, const QString &RelName, const QString &Remark)
{
    return ::DocAddTreatmentRelationShip(*this, Maintreatment_ID, Related_Treatment_ID, pFolder_id, pUser_ID, Rel_ID,
                                         RelName, Remark);
}

// Names the two treatments but has no Rel_ID, unlike DocAddTreatmentRelationShip, so the caller
// cannot say through this call which kind of relation between them is meant.
bool TMethodAdmin::DocDeleteRelatedTreatment(Money MainTreat_ID, Money Related_Treat_ID, int pFolder_id, int pUser_ID)
{
    return ::DocDeleteRelatedTreatment(*this, MainTreat_ID, Related_Treat_ID, pFolder_id, pUser_ID);
}

// ---------------------------------------------------------------------------------------------
// Doc_Settings
// ---------------------------------------------------------------------------------------------

QString TMethodAdmin::DocReadGeneralSetting(int Set_Id, const QString &Set_DefaultValue)
{
    return ::DocReadGeneralSetting(*this, Set_Id, Set_DefaultValue);
}

// Publishing this call requires the CanEditPerm flag, while reading a setting asks for a login. It
// returns nothing, so the caller gets no success value to test.
void TMethodAdmin::DocSaveGeneralSetting(int Set_Id, const QString &Set_Name, const QString &Set_DefaultValue)
{
    ::DocSaveGeneralSetting(*this, Set_Id, Set_Name, Set_DefaultValue);
}

// Has neither a return value nor a reference parameter, so the options it reads cannot go back to
// the caller directly. Any effect has to show in the session passed as *this or beyond it, which
// makes the order of this call and those that use the options matter.
void TMethodAdmin::DocReadSetupOptions(int User_Id, int Dept_ID)
{
    ::DocReadSetupOptions(*this, User_Id, Dept_ID);
}

bool TMethodAdmin::DocMarkAssignedTaskComplted(int pDoc_id, int PuserID)
{
    return ::DocMarkAssignedTaskComplted(*this, pDoc_id, PuserID);
}

// PTable_ID is a qint16, so it holds -32768 to 32767 and a larger int is narrowed on the way in:
// 40000 would not survive. PAutoNo is a double here but an int in the table-file calls; every int
// value converts to double exactly, while the way back can lose a fraction or overflow.
void TMethodAdmin::DocUpdateLogUser(int pUser_ID, int op_Security, int op_Table, const QString &pRemarks,
                                    qint16 PTable_ID, double PAutoNo)
{
    ::DocUpdateLogUser(*this, pUser_ID, op_Security, op_Table, pRemarks, PTable_ID, PAutoNo);
}

// ---------------------------------------------------------------------------------------------
// Doc_Table_Files
// ---------------------------------------------------------------------------------------------

QString TMethodAdmin::DocDocCheckIn_2(int pUser_ID, const QString &pTableName, const QByteArray &pFileData,
                                      const TRpcCallback &pCallBack)
{
    return ::DocDocCheckIn_2(*this, pUser_ID, pTableName, pFileData, pCallBack);
}

QString TMethodAdmin::DocDocCheckIn_3(int pUser_ID, const QString &pTableName, const QString &pFieldName,
                                      const QString &FCRI, const QByteArray &pFileData, const TRpcCallback &pCallBack,
                                      const QString &ProvName)
{
    // Runs before the check and the forwarded call, so that both belong to the call that has just
    // begun. The other gated methods keep this same order: begin, accept, forward.
    d->beginCall();
    // Names the table, field and condition together with the Update access they are wanted for.
    // The result is optional: it either carries the criteria text to use or is empty to mean
    // refusal.
    const std::optional<QString> criteria = d->acceptFileTableUse(QStringLiteral("DocCheckIn:"), pTableName, pFieldName,
                                                                  FCRI, TSqlAccessKind::Update);
    // Tests whether a value is present, not whether its text is empty, so accepted criteria that
    // happen to be an empty string still go on. A refusal ends here with a null QString and no
    // file data is written by this call.
    if (!criteria)
        return QString();
    // Passes the condition twice on purpose: first the accepted text from the check, then FCRI as
    // the client sent it. Both are QString, so reversing them would compile and make the free
    // function work with the unaccepted text.
    return ::DocDocCheckIn_3(*this, pUser_ID, pTableName, pFieldName, *criteria, FCRI, pFileData, pCallBack, ProvName);
}

// Takes the number PAutoNo where DocDocCheckIn_3 takes condition text. It stands before pUser_ID,
// and both are int, so the order deserves care.
QString TMethodAdmin::DocDocCheckIn_4(int PAutoNo, int pUser_ID, const QString &pTableName, const QString &pFieldName,
                                      const QByteArray &pFileData, const TRpcCallback &pCallBack,
                                      const QString &ProvName)
{
    return ::DocDocCheckIn_4(*this, PAutoNo, pUser_ID, pTableName, pFieldName, pFileData, pCallBack, ProvName);
}

TRpcStream TMethodAdmin::DocDocCopyOutForPreview_2(int pUser_ID, const QString &CheckPath, int &FIndex)
{
    return ::DocDocCopyOutForPreview_2(*this, pUser_ID, CheckPath, FIndex);
}

TRpcStream TMethodAdmin::DocDocCopyOutForPreview_3(int pUser_ID, const QString &pTableName, const QString &pFieldName,
                                                   const QString &FCRI, const QString &CheckPath, int &FIndex)
{
    d->beginCall();
    // Returns the accepted request as one object with table, field, criteria and shown, in place
    // of the bare criteria that acceptFileTableUse gives.
    const auto row = d->acceptRowCopyOut(pTableName, pFieldName, FCRI);
    // On refusal the client gets a default-constructed stream, and this method leaves FIndex as it
    // was passed in, so its value says nothing about the result.
    if (!row)
        return TRpcStream();
    // Uses the members of row and not the original arguments. Going back to pTableName, pFieldName
    // or FCRI here would bypass whatever the acceptance step settled.
    return ::DocDocCopyOutForPreview_3(*this, pUser_ID, row->table, row->field, row->criteria, row->shown, CheckPath,
                                       FIndex);
}

TRpcStream TMethodAdmin::DocDocCopyOutForPreview_4(int PAutoNo, int pUser_ID, const QString &pTableName,
                                                   const QString &pFieldName, const QString &CheckPath, int &FIndex)
{
    d->beginCall();
    // No condition text exists for this variant, so an empty one is passed and the returned
    // criteria are not kept; just the presence of a result counts. The access kind is Read, in
    // line with a copy-out. As in the _3 variant, a refusal returns an empty stream and leaves
    // FIndex alone.
    if (!d->acceptFileTableUse(QStringLiteral("DocCopyOutForPreview:"), pTableName, pFieldName, QString(),
                               TSqlAccessKind::Read))
        return TRpcStream();
    return ::DocDocCopyOutForPreview_4(*this, PAutoNo, pUser_ID, pTableName, pFieldName, CheckPath, FIndex);
}

bool TMethodAdmin::DocDocDelete_4(int PAutoNo, int pUser_ID, const QString &pTableName, const QString &pFieldName,
                                  const QByteArray &pFileData, const TRpcCallback &pCallBack, const QString &ProvName)
{
    d->beginCall();
    // Asks for Delete access under its own label, with the table as the one name given. False
    // therefore has two sources for the caller: a refusal here, or a false result from the free
    // function below.
    if (!d->acceptFileTableUse(QStringLiteral("DocDelete:"), pTableName, QString(), QString(), TSqlAccessKind::Delete))
        return false;
    return ::DocDocDelete_4(*this, PAutoNo, pUser_ID, pTableName, pFieldName, pFileData, pCallBack, ProvName);
}

// ---------------------------------------------------------------------------------------------
// The published methods
// ---------------------------------------------------------------------------------------------

void method_admin::RegisterArchiveMethods(TRpcClassBinder<TMethodAdmin> &methods)
{
    using namespace published;
    // One chained expression, possible because registerMethod's result accepts the next
    // registration; a stray semicolon in the middle breaks the chain. Each string equals the
    // member's name, odd spellings included, and is what clients call by, so renaming a member
    // must leave its string alone. The third argument states who may call: LoggedIn() for nearly
    // all, Needs(Flag(TUserFlag::CanEditPerm)) for DocSaveGeneralSetting and DocDeleteVlaueLists.
    // A new member is not callable by name until it is added here. Check string and pointer
    // together, since members with equal signatures can be crossed without a compile error.
    methods.registerMethod(QStringLiteral("GetNextFolderCode"), &TMethodAdmin::GetNextFolderCode, LoggedIn())
        .registerMethod(QStringLiteral("DocGetNextFolderCode"), &TMethodAdmin::DocGetNextFolderCode, LoggedIn())
        .registerMethod(QStringLiteral("DocFolderAdd"), &TMethodAdmin::DocFolderAdd, LoggedIn())
        .registerMethod(QStringLiteral("DocFolderEdit"), &TMethodAdmin::DocFolderEdit, LoggedIn())
        .registerMethod(QStringLiteral("DocFolderDelete"), &TMethodAdmin::DocFolderDelete, LoggedIn())
        .registerMethod(QStringLiteral("DocFolderLock"), &TMethodAdmin::DocFolderLock, LoggedIn())
        .registerMethod(QStringLiteral("DocFolderUnlock"), &TMethodAdmin::DocFolderUnlock, LoggedIn())
        .registerMethod(QStringLiteral("DocFolderMove"), &TMethodAdmin::DocFolderMove, LoggedIn())
        .registerMethod(QStringLiteral("DocFolderChildren"), &TMethodAdmin::DocFolderChildren, LoggedIn())
        .registerMethod(QStringLiteral("DocFolderTotalDocSize"), &TMethodAdmin::DocFolderTotalDocSize, LoggedIn())
        .registerMethod(QStringLiteral("DocFolderAllTotalDocSize"), &TMethodAdmin::DocFolderAllTotalDocSize, LoggedIn())
        .registerMethod(QStringLiteral("DocFolderFullPath"), &TMethodAdmin::DocFolderFullPath, LoggedIn())
        .registerMethod(QStringLiteral("FolderFullPath"), &TMethodAdmin::FolderFullPath, LoggedIn())
        .registerMethod(QStringLiteral("DocDocExists"), &TMethodAdmin::DocDocExists, LoggedIn())
        .registerMethod(QStringLiteral("DocDocAddNew"), &TMethodAdmin::DocDocAddNew, LoggedIn())
        .registerMethod(QStringLiteral("DocDocCheckIn"), &TMethodAdmin::DocDocCheckIn, LoggedIn())
        .registerMethod(QStringLiteral("DocDocUndoCheckout"), &TMethodAdmin::DocDocUndoCheckout, LoggedIn())
        .registerMethod(QStringLiteral("DocDocCopyOut"), &TMethodAdmin::DocDocCopyOut, LoggedIn())
        .registerMethod(QStringLiteral("DocDocCopyOutForPreview"), &TMethodAdmin::DocDocCopyOutForPreview, LoggedIn())
        .registerMethod(QStringLiteral("DocNameExistCount"), &TMethodAdmin::DocNameExistCount, LoggedIn())
        .registerMethod(QStringLiteral("DocDocCheckIn_2"), &TMethodAdmin::DocDocCheckIn_2, LoggedIn())
        .registerMethod(QStringLiteral("DocDocCheckIn_3"), &TMethodAdmin::DocDocCheckIn_3, LoggedIn())
        .registerMethod(QStringLiteral("DocDocCheckIn_4"), &TMethodAdmin::DocDocCheckIn_4, LoggedIn())
        .registerMethod(QStringLiteral("DocDocCopyOutForPreview_2"), &TMethodAdmin::DocDocCopyOutForPreview_2,
                        LoggedIn())
        .registerMethod(QStringLiteral("DocDocCopyOutForPreview_3"), &TMethodAdmin::DocDocCopyOutForPreview_3,
                        LoggedIn())
        .registerMethod(QStringLiteral("DocDocCopyOutForPreview_4"), &TMethodAdmin::DocDocCopyOutForPreview_4,
                        LoggedIn())
        .registerMethod(QStringLiteral("DocDocDelete_4"), &TMethodAdmin::DocDocDelete_4, LoggedIn())
        .registerMethod(QStringLiteral("DocDocMove"), &TMethodAdmin::DocDocMove, LoggedIn())
        .registerMethod(QStringLiteral("DocDocLock"), &TMethodAdmin::DocDocLock, LoggedIn())
        .registerMethod(QStringLiteral("DocDocUnLock"), &TMethodAdmin::DocDocUnLock, LoggedIn())
        .registerMethod(QStringLiteral("DocDocDelete"), &TMethodAdmin::DocDocDelete, LoggedIn())
        .registerMethod(QStringLiteral("DocTreatmentLock"), &TMethodAdmin::DocTreatmentLock, LoggedIn())
        .registerMethod(QStringLiteral("DocTreatmentUnLock"), &TMethodAdmin::DocTreatmentUnLock, LoggedIn())
        .registerMethod(QStringLiteral("DocTreatmentMove"), &TMethodAdmin::DocTreatmentMove, LoggedIn())
        .registerMethod(QStringLiteral("DocTreatmentDelete"), &TMethodAdmin::DocTreatmentDelete, LoggedIn())
        .registerMethod(QStringLiteral("DocAddDocRelationShip"), &TMethodAdmin::DocAddDocRelationShip, LoggedIn())
        .registerMethod(QStringLiteral("DocDeleteRelatedDoc"), &TMethodAdmin::DocDeleteRelatedDoc, LoggedIn())
        .registerMethod(QStringLiteral("DocISDocRelated"), &TMethodAdmin::DocISDocRelated, LoggedIn())
        .registerMethod(QStringLiteral("DocAddTreatmentRelationShip"), &TMethodAdmin::DocAddTreatmentRelationShip,
                        LoggedIn())
        .registerMethod(QStringLiteral("DocDeleteRelatedTreatment"), &TMethodAdmin::DocDeleteRelatedTreatment,
                        LoggedIn())
        .registerMethod(QStringLiteral("DocReadGeneralSetting"), &TMethodAdmin::DocReadGeneralSetting, LoggedIn())
        .registerMethod(QStringLiteral("DocSaveGeneralSetting"), &TMethodAdmin::DocSaveGeneralSetting,
                        Needs(Flag(TUserFlag::CanEditPerm)))
        .registerMethod(QStringLiteral("DocReadSetupOptions"), &TMethodAdmin::DocReadSetupOptions, LoggedIn())
        .registerMethod(QStringLiteral("DocMarkAssignedTaskComplted"), &TMethodAdmin::DocMarkAssignedTaskComplted,
                        LoggedIn())
        .registerMethod(QStringLiteral("DocUpdateLogUser"), &TMethodAdmin::DocUpdateLogUser, LoggedIn())
        .registerMethod(QStringLiteral("DocUpdateClassFieldsData"), &TMethodAdmin::DocUpdateClassFieldsData, LoggedIn())
        .registerMethod(QStringLiteral("DocUpdateEmpDeptClassFieldsData"),
                        &TMethodAdmin::DocUpdateEmpDeptClassFieldsData, LoggedIn())
        .registerMethod(QStringLiteral("DocGetClassFieldsData"), &TMethodAdmin::DocGetClassFieldsData, LoggedIn())
        .registerMethod(QStringLiteral("DocGetNextClassField_ID"), &TMethodAdmin::DocGetNextClassField_ID, LoggedIn())
        .registerMethod(QStringLiteral("DocCanDeleteClass"), &TMethodAdmin::DocCanDeleteClass, LoggedIn())
        .registerMethod(QStringLiteral("DocCanDeleteClassField"), &TMethodAdmin::DocCanDeleteClassField, LoggedIn())
        .registerMethod(QStringLiteral("DocCanDeleteCustomField"), &TMethodAdmin::DocCanDeleteCustomField, LoggedIn())
        .registerMethod(QStringLiteral("DocCanDeleteVlaueLists"), &TMethodAdmin::DocCanDeleteVlaueLists, LoggedIn())
        .registerMethod(QStringLiteral("DocDeleteClass"), &TMethodAdmin::DocDeleteClass, LoggedIn())
        .registerMethod(QStringLiteral("DocDeleteCustomField"), &TMethodAdmin::DocDeleteCustomField, LoggedIn())
        .registerMethod(QStringLiteral("DocDeleteVlaueLists"), &TMethodAdmin::DocDeleteVlaueLists,
                        Needs(Flag(TUserFlag::CanEditPerm)))
        .registerMethod(QStringLiteral("DocGetList"), &TMethodAdmin::DocGetList, LoggedIn())
        .registerMethod(QStringLiteral("DocAddCalssFieldsToDocListView"), &TMethodAdmin::DocAddCalssFieldsToDocListView,
                        LoggedIn())
        .registerMethod(QStringLiteral("DocAddCalssFieldsEncrToDocListView"),
                        &TMethodAdmin::DocAddCalssFieldsEncrToDocListView, LoggedIn())
        .registerMethod(QStringLiteral("DocGetDocKeywords"), &TMethodAdmin::DocGetDocKeywords, LoggedIn())
        .registerMethod(QStringLiteral("DocGetTreatmentKeywords"), &TMethodAdmin::DocGetTreatmentKeywords, LoggedIn())
        .registerMethod(QStringLiteral("DocUpdateDocKeywords"), &TMethodAdmin::DocUpdateDocKeywords, LoggedIn())
        .registerMethod(QStringLiteral("DocUpdateTreatMentKeywords"), &TMethodAdmin::DocUpdateTreatMentKeywords,
                        LoggedIn())
        .registerMethod(QStringLiteral("DocGetFolderProp"), &TMethodAdmin::DocGetFolderProp, LoggedIn())
        .registerMethod(QStringLiteral("DocGetFolderDocProp"), &TMethodAdmin::DocGetFolderDocProp, LoggedIn())
        .registerMethod(QStringLiteral("DocGetFolderTreatmentProp"), &TMethodAdmin::DocGetFolderTreatmentProp,
                        LoggedIn())
        .registerMethod(QStringLiteral("DocGetFolderDocAssignmentProp"), &TMethodAdmin::DocGetFolderDocAssignmentProp,
                        LoggedIn())
        .registerMethod(QStringLiteral("DocUpdateFolderDocProp"), &TMethodAdmin::DocUpdateFolderDocProp, LoggedIn())
        .registerMethod(QStringLiteral("DocUpdateFolderTreatmentProp"), &TMethodAdmin::DocUpdateFolderTreatmentProp,
                        LoggedIn());
}
