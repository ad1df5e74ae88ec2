#pragma once

#include <QtCore/qglobal.h>

// The controls are a shared library that other modules link: the classes marked with this keep
// their symbols visible while everything else in the library stays hidden.
#if defined(OVOV_CONTROLS_BUILD)
#define OVOV_CONTROLS_EXPORT Q_DECL_EXPORT
#else
#define OVOV_CONTROLS_EXPORT Q_DECL_IMPORT
#endif
