#pragma once

// The client's screens and logged-in user: the screen registry, UserInfo() and ScreenRights() are
// plain process-wide values without a lock, filled and read on the client's main thread. The
// server serves many users on many threads and keeps each session's user in its session state.

#include "core/Common_Types.h"

#include <QList>
#include <QString>

// One screen that announces itself at start.
struct TScreen_List
{
    QString Key;
    QString ScreenNameE;
    QString ScreenNameA;
};

// The screen registry, filled once at start.
void RegisterScreen(const QString &key, const QString &screenNameE, const QString &screenNameA);
const QList<TScreen_List> &ScreenList();
// Registers the screens that announce themselves at start (the users and groups screens, the
// program lists, the expenses and the user log), in that order, then every other screen key the
// screens ask a right of, each under its window's caption in both languages. Runs once however
// often it is called.
void RegisterStandardScreens();
// Empties the registry (program end, and tests).
void ClearScreenList();

// The Arabic name of the first screen with exactly this key in right-to-left mode, else its
// English name; empty for a key that is not registered.
QString ScreenDisplayName(const QString &key);

// The logged-in user and their rights on screens; both are replaced at every login.
TzSecUserInfo &UserInfo();
QList<TzSecUsersFormPreviliges> &ScreenRights();

// The client's reading of the two texts at login: the user's id, name, parent and management
// flags go into the record (its employee, group and department names are emptied, its other
// fields stay), and the screen entries into ScreenRights(), each named by ScreenDisplayName in
// both name fields. An empty screen text grants every right on every registered screen, named
// by its Arabic name.
void DecodeUserRights(const QString &userGrPerm, const QString &userScrPerm, TzSecUserInfo &info);

// May the client's logged-in user (ScreenRights()) perform the operation on the screen?
bool CheckScreenRight(const QString &screenKey, const QString &operation);
