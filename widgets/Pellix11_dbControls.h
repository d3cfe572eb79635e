#pragma once

// The data-aware bilingual controls of the detail screens: a label showing the Arabic or the
// English column by its reading order, an entry edit and an edit with a "..." button bound to a
// field, a check box bound to a Boolean or a text field, the library's three data-action
// buttons, and a tree view over a self-referencing table.
//
// Each control holds its own link to its data source (data/DataSource.h): the source or the
// control going away unlinks them. An edit writes its text into its field when it is left and,
// at the latest, when the record is posted, so a Save button never posts without the text just
// typed.
//
// One header per family; this one brings them all.

#include "widgets/Pellix11_dbControls_CheckBox.h"
#include "widgets/Pellix11_dbControls_Tree.h"
#include "widgets/Pellix11_dbControls_Text.h"
#include "widgets/Pellix11_dbControls_Edits.h"
#include "widgets/Pellix11_dbControls_Buttons.h"
