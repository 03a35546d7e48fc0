#pragma once
// The whole configuration tree: the variable kinds and their factory.
#include "config/Array.h"
#include "config/CfgBool.h"
#include "config/IVar.h"
#include "config/Number.h"
#include "config/String.h"
#include "config/Table.h"
#include "config/Var.h"
