// The class-library layer: one header for all of it.
#pragma once

#include "platform/classlib/CArchive.h"
#include "platform/classlib/CDC.h"
#include "platform/classlib/CDWordArray.h"
#include "platform/classlib/CException.h"
#include "platform/classlib/CFile.h"
#include "platform/classlib/CMemFile.h"
#include "platform/classlib/CObArray.h"
#include "platform/classlib/CObject.h"
#include "platform/classlib/CPen.h"
#include "platform/classlib/CPtrArray.h"
#include "platform/classlib/CRuntimeClass.h"
#include "platform/classlib/CStdioFile.h"
#include "platform/classlib/CString.h"
#include "platform/classlib/CWordArray.h"
#include "platform/classlib/TryScope.h"
