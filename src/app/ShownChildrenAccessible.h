#pragma once

// Lets screen readers see the dialog as a user does: only the controls that are shown, read from
// the top down and left to right, so that a caption comes before the value it names. Qt's own
// interface lists every child widget, hidden ones included, in the order they were made.
void InstallShownChildrenAccessible();
