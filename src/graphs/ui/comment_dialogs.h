#pragma once

#include "shell/menu_commands.h"

#include <QDialog>

#include <functional>

// The comment and horizontal-line dialogs of the multi-channel graph and the menu items that
// open them (the graph's comment popup and the comment-moving popup). What they change lives
// in graphs/annotations/graph_comments.h; these windows only collect the user's choices.
namespace kalvix::graphs {

class NewGraphWindow;

// How a dialog is shown: exec() in the program; tests drive the dialog instead.
using AnnotationDialogRunner = std::function<void(QDialog&)>;
void setAnnotationDialogRunner(AnnotationDialogRunner runner);

void runAddCommentDialog(NewGraphWindow& w);     // frmGraphComments
void runEditCommentsDialog(NewGraphWindow& w);   // frmEditComment (and frmEditComment2)
void runAddLineDialog(NewGraphWindow& w);        // frmGraphHorzLine
void runEditLinesDialog(NewGraphWindow& w);      // frmEditHorzLine (and frmEditHorzLine2)

// Installs the comment handling into the graph window (redraw on load, the moves, the
// save-changes item, the shell's keep-positions hook) and returns the menu items.
MenuCommandList registerGraphAnnotations();

} // namespace kalvix::graphs
