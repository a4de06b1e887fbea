/*
 * Holds the one set of screen hooks, each empty until installed.
 */
#include "poker/TablePresenter.h"

STablePresenter tablePresenter;
