#pragma once

// The library's system message boxes (an error box and a yes/no alert whose language follows the
// letters of the text) and the optional speaking of their English texts.
//
// Like the dialogs, the boxes belong to the window thread: from any other thread they write
// their text to the trace log, show nothing and answer with the default button; the abort
// variant still raises the silent abort. Speech is likewise only started and used there.

#include "core/Pellix11.h"

#include <QString>

// The error box: " خطأ " right-to-left for a text with Arabic letters, else " Error " (and the
// text is spoken when speech is on). Appends the text to the trace log when ErrorLogEnabled.
void ShowErrorBox(const QString &text);

// The error box, then the silent abort.
[[noreturn]] void ShowErrorBoxAbort(const QString &text);

// A Yes/No alert (" تنبيه " or " Alert " by the letters of the text); true on Yes. No is the
// default button unless yesIsDefault. Off the window thread it logs the text and answers No.
bool AskYesNoBox(const QString &text, bool yesIsDefault);

// On once EnableTextToSpeech found a voice; off at start.
bool SpeechEnabled();

// Creates the voice for the rest of the process. Without a speech engine the error box tells
// "EnableTextToSpeech: " and the reason, and speech stays off.
void EnableTextToSpeech();

// Speaks the text without waiting, enabling speech first when it is off.
void SpeakText(const QString &text);
