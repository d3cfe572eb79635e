/*
 * Turns typed C++ calls into named calls on a server class. A method here hands the server
 * method's name as a string and its arguments in order to Invoke of the base class, which received
 * the caller and the class name at construction. A single result comes back as Invoke's template
 * type, several through reference parameters wrapped in rpcOut. The class holds no fields of its
 * own and does not check its arguments.
 */
#pragma once

// The proxy of the server class "TUserSecurity": each method calls the server method of its
// name with its parameters in the server's order. Login_User's name and password go URL-encoded
// and as letter pairs; the caller encodes them.

#include "client/DSAdminClient.h"

class TUserSecurityClient : public TDSAdminClient
{
public:
    explicit TUserSecurityClient(TServerMethodCaller &caller) : TDSAdminClient(caller, QStringLiteral("TUserSecurity"))
    {}

    void SetDbName(const QString &currDBName) { Invoke("SetDbName", currDBName); }
    QString ErrorMessage() { return Invoke<QString>("ErrorMessage"); }
    bool Login_User(const QString &pUserName, const QString &pPassword)
    {
        return Invoke<bool>("Login_User", pUserName, pPassword);
    }
    void GetAccountInfo(const QString &pUserName, QString &UserGrPerm, QString &UserScrPerm)
    {
        Invoke("GetAccountInfo", pUserName, rpcOut(UserGrPerm), rpcOut(UserScrPerm));
    }
    void GetUserInfo(int pUserID, QString &UserGrPerm, QString &UserScrPerm)
    {
        Invoke("GetUserInfo", pUserID, rpcOut(UserGrPerm), rpcOut(UserScrPerm));
    }
    bool UpdateAccountInfo(int pUser_Id, const QString &pUserPrvillage, const QString &UserScrPerm)
    {
        return Invoke<bool>("UpdateAccountInfo", pUser_Id, pUserPrvillage, UserScrPerm);
    }
    bool IsUserNameValid(int pUser_Id, const QString &pUserName)
    {
        return Invoke<bool>("IsUserNameValid", pUser_Id, pUserName);
    }
    bool CanDeleteUser(int User_Id, bool IsRoot) { return Invoke<bool>("CanDeleteUser", User_Id, IsRoot); }
    // The string's spelling is what is asked of the server: renaming the C++ method leaves the
    // call as it is, while correcting the string alone would ask for another name.
    bool OverrideChildrenPremissions(int pParent_Id, int pFeatures)
    {
        return Invoke<bool>("OverrideChildrenPremissions", pParent_Id, pFeatures);
    }
    bool CLearUserLog(int pUser_Id, int pDateStart, int pDateEnd)
    {
        return Invoke<bool>("CLearUserLog", pUser_Id, pDateStart, pDateEnd);
    }
    // The server's order: firm name, fax, phone, address.
    void GetFirmInfo(const QString &pUserName, QString &FName, QString &FFax, QString &FPhone, QString &FAdress)
    {
        // All five arguments are strings, so the compiler accepts them in any order; fax stands
        // before phone.
        Invoke("GetFirmInfo", pUserName, rpcOut(FName), rpcOut(FFax), rpcOut(FPhone), rpcOut(FAdress));
    }
    void SaveFirmInfo(const QString &pUserName, const QString &FName, const QString &FFax, const QString &FPhone,
                      const QString &FAdress)
    {
        // Sends the order GetFirmInfo reads; changing one alone would bring the texts back in the
        // wrong fields.
        Invoke("SaveFirmInfo", pUserName, FName, FFax, FPhone, FAdress);
    }
    void GetVoucherFooter(const QString &pUserName, QString &crFooter1, QString &CrFooter2, QString &CrFooter3,
                          QString &CrFooter4, QString &CrFooter5, QString &DebFooter1, QString &DebFooter2,
                          QString &DebFooter3, QString &DebFooter4, QString &DebFooter5)
    {
        // Position alone tells the footers apart: the user name is argument 1, crFooter1 to
        // CrFooter5 are 2 to 6, DebFooter1 to DebFooter5 are 7 to 11. SaveVoucherFooter sends the
        // same sequence.
        Invoke("GetVoucherFooter", pUserName, rpcOut(crFooter1), rpcOut(CrFooter2), rpcOut(CrFooter3),
               rpcOut(CrFooter4), rpcOut(CrFooter5), rpcOut(DebFooter1), rpcOut(DebFooter2), rpcOut(DebFooter3),
               rpcOut(DebFooter4), rpcOut(DebFooter5));
    }
    void SaveVoucherFooter(const QString &pUserName, const QString &crFooter1, const QString &CrFooter2,
                           const QString &CrFooter3, const QString &CrFooter4, const QString &CrFooter5,
                           const QString &DebFooter1, const QString &DebFooter2, const QString &DebFooter3,
                           const QString &DebFooter4, const QString &DebFooter5)
    {
        Invoke("SaveVoucherFooter", pUserName, crFooter1, CrFooter2, CrFooter3, CrFooter4, CrFooter5, DebFooter1,
               DebFooter2, DebFooter3, DebFooter4, DebFooter5);
    }
};
