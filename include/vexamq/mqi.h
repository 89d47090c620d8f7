/*
 * vexamq/mqi.h -- the queue-manager API: types, constants, structures and the
 * eight calls through which applications talk to a queue manager.
 *
 * Plain C, callable from C and C++. Integers are 32-bit signed values in the
 * machine's byte order; character fields are fixed-width byte arrays with no
 * terminator. Every structure has a default initialiser macro, used as
 *
 *     MQMD md = {MQMD_DEFAULT};
 *
 * Error convention: every call returns nothing and reports through its last two
 * arguments, the completion code (MQCC_OK, MQCC_WARNING, MQCC_FAILED) and the
 * reason code (MQRC_*). No call throws, aborts or writes past a caller's buffer.
 */
#ifndef VEXAMQ_MQI_H
#define VEXAMQ_MQI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ types */

typedef int32_t MQLONG;
typedef uint32_t MQULONG;
typedef int64_t MQINT64;
typedef char MQCHAR;
typedef unsigned char MQBYTE;
typedef void MQVOID;
typedef void* MQPTR;
typedef MQLONG MQHCONN;
typedef MQLONG MQHOBJ;
typedef MQINT64 MQHMSG;

typedef MQCHAR MQCHAR4[4];
typedef MQCHAR MQCHAR8[8];
typedef MQCHAR MQCHAR12[12];
typedef MQCHAR MQCHAR28[28];
typedef MQCHAR MQCHAR32[32];
typedef MQCHAR MQCHAR40[40];
typedef MQCHAR MQCHAR48[48];
typedef MQBYTE MQBYTE8[8];
typedef MQBYTE MQBYTE16[16];
typedef MQBYTE MQBYTE24[24];
typedef MQBYTE MQBYTE32[32];
typedef MQBYTE MQBYTE40[40];

typedef MQCHAR* PMQCHAR;
typedef MQBYTE* PMQBYTE;
typedef MQLONG* PMQLONG;
typedef MQVOID* PMQVOID;
typedef MQHCONN* PMQHCONN;
typedef MQHOBJ* PMQHOBJ;

/* ---------------------------------------------------------------- lengths */

#define MQ_Q_NAME_LENGTH 48
#define MQ_Q_MGR_NAME_LENGTH 48
#define MQ_OBJECT_NAME_LENGTH 48
#define MQ_MSG_ID_LENGTH 24
#define MQ_CORREL_ID_LENGTH 24
#define MQ_GROUP_ID_LENGTH 24
#define MQ_USER_ID_LENGTH 12
#define MQ_ACCOUNTING_TOKEN_LENGTH 32
#define MQ_APPL_IDENTITY_DATA_LENGTH 32
#define MQ_PUT_APPL_NAME_LENGTH 28
#define MQ_PUT_DATE_LENGTH 8
#define MQ_PUT_TIME_LENGTH 8
#define MQ_APPL_ORIGIN_DATA_LENGTH 4
#define MQ_FORMAT_LENGTH 8
#define MQ_MSG_TOKEN_LENGTH 16
#define MQ_SECURITY_ID_LENGTH 40
#define MQ_SERVICE_NAME_LENGTH 32
#define MQ_SERVICE_STEP_LENGTH 8
#define MQ_OBJECT_INSTANCE_ID_LENGTH 24
#define MQ_TRAN_INSTANCE_ID_LENGTH 16
#define MQ_LTERM_OVERRIDE_LENGTH 8
#define MQ_MFS_MAP_NAME_LENGTH 8
#define MQ_AUTHENTICATOR_LENGTH 8
#define MQ_FACILITY_LENGTH 8
#define MQ_FUNCTION_LENGTH 4
#define MQ_ABEND_CODE_LENGTH 4
#define MQ_CICS_FILE_NAME_LENGTH 8
#define MQ_TRANSACTION_ID_LENGTH 4

/* Largest message the API accepts. */
#define MQ_MAX_MSG_LENGTH 104857600

/* ------------------------------------------------------ completion, reason */

#define MQCC_OK 0
#define MQCC_WARNING 1
#define MQCC_FAILED 2
#define MQCC_UNKNOWN (-1)

#define MQRC_NONE 0
#define MQRC_ALIAS_BASE_Q_TYPE_ERROR 2001
#define MQRC_ALREADY_CONNECTED 2002
#define MQRC_BACKED_OUT 2003
#define MQRC_BUFFER_ERROR 2004
#define MQRC_BUFFER_LENGTH_ERROR 2005
#define MQRC_CHAR_ATTR_LENGTH_ERROR 2006
#define MQRC_CONNECTION_BROKEN 2009
#define MQRC_DATA_LENGTH_ERROR 2010
#define MQRC_DYNAMIC_Q_NAME_ERROR 2011
#define MQRC_ENVIRONMENT_ERROR 2012
#define MQRC_EXPIRY_ERROR 2013
#define MQRC_FEEDBACK_ERROR 2014
#define MQRC_GET_INHIBITED 2016
#define MQRC_HANDLE_NOT_AVAILABLE 2017
#define MQRC_HCONN_ERROR 2018
#define MQRC_HOBJ_ERROR 2019
#define MQRC_SYNCPOINT_LIMIT_REACHED 2024
#define MQRC_MAX_CONNS_LIMIT_REACHED 2025
#define MQRC_MD_ERROR 2026
#define MQRC_MISSING_REPLY_TO_Q 2027
#define MQRC_MSG_TOO_BIG_FOR_Q 2030
#define MQRC_MSG_TYPE_ERROR 2031
#define MQRC_NO_MSG_AVAILABLE 2033
#define MQRC_NO_MSG_UNDER_CURSOR 2034
#define MQRC_NOT_AUTHORIZED 2035
#define MQRC_NOT_OPEN_FOR_BROWSE 2036
#define MQRC_NOT_OPEN_FOR_INPUT 2037
#define MQRC_NOT_OPEN_FOR_INQUIRE 2038
#define MQRC_NOT_OPEN_FOR_OUTPUT 2039
#define MQRC_NOT_OPEN_FOR_SET 2040
#define MQRC_OBJECT_IN_USE 2042
#define MQRC_OBJECT_TYPE_ERROR 2043
#define MQRC_OD_ERROR 2044
#define MQRC_OPTION_NOT_VALID_FOR_TYPE 2045
#define MQRC_OPTIONS_ERROR 2046
#define MQRC_PERSISTENCE_ERROR 2047
#define MQRC_PRIORITY_EXCEEDS_MAXIMUM 2049
#define MQRC_PRIORITY_ERROR 2050
#define MQRC_PUT_INHIBITED 2051
#define MQRC_Q_DELETED 2052
#define MQRC_Q_FULL 2053
#define MQRC_Q_NOT_EMPTY 2055
#define MQRC_Q_SPACE_NOT_AVAILABLE 2056
#define MQRC_Q_TYPE_ERROR 2057
#define MQRC_Q_MGR_NAME_ERROR 2058
#define MQRC_Q_MGR_NOT_AVAILABLE 2059
#define MQRC_REPORT_OPTIONS_ERROR 2061
#define MQRC_STORAGE_NOT_AVAILABLE 2071
#define MQRC_TRUNCATED_MSG_ACCEPTED 2079
#define MQRC_TRUNCATED_MSG_FAILED 2080
#define MQRC_UNKNOWN_OBJECT_NAME 2085
#define MQRC_UNKNOWN_OBJECT_Q_MGR 2086
#define MQRC_UNKNOWN_REMOTE_Q_MGR 2087
#define MQRC_WAIT_INTERVAL_ERROR 2090
#define MQRC_CONTEXT_HANDLE_ERROR 2097
#define MQRC_CONTEXT_NOT_AVAILABLE 2098
#define MQRC_OBJECT_ALREADY_EXISTS 2100
#define MQRC_OBJECT_DAMAGED 2101
#define MQRC_RESOURCE_PROBLEM 2102
#define MQRC_FORMAT_ERROR 2110
#define MQRC_SOURCE_CCSID_ERROR 2111
#define MQRC_SOURCE_INTEGER_ENC_ERROR 2112
#define MQRC_TARGET_CCSID_ERROR 2115
#define MQRC_TARGET_INTEGER_ENC_ERROR 2116
#define MQRC_NOT_CONVERTED 2119
#define MQRC_CONVERTED_MSG_TOO_BIG 2120
#define MQRC_UOW_IN_PROGRESS 2128
#define MQRC_OBJECT_NAME_ERROR 2152
#define MQRC_OBJECT_Q_MGR_NAME_ERROR 2153
#define MQRC_Q_MGR_QUIESCING 2161
#define MQRC_Q_MGR_STOPPING 2162
#define MQRC_PMO_ERROR 2173
#define MQRC_GMO_ERROR 2186
#define MQRC_CONVERTED_STRING_TOO_BIG 2190
#define MQRC_UNEXPECTED_ERROR 2195
#define MQRC_MSG_ID_ERROR 2206
#define MQRC_CORREL_ID_ERROR 2207
#define MQRC_CALL_IN_PROGRESS 2219
#define MQRC_INCOMPLETE_GROUP 2241
#define MQRC_INCOMPLETE_MSG 2242
#define MQRC_MATCH_OPTIONS_ERROR 2247

/* ---------------------------------------------------------- handles */

#define MQHC_DEF_HCONN 0
#define MQHC_UNUSABLE_HCONN (-1)
#define MQHO_NONE 0
#define MQHO_UNUSABLE_HOBJ (-1)
#define MQHM_NONE ((MQHMSG)0)

/* ---------------------------------------------------------- object types */

#define MQOT_Q 1
#define MQOT_NAMELIST 2
#define MQOT_PROCESS 3
#define MQOT_STORAGE_CLASS 4
#define MQOT_Q_MGR 5
#define MQOT_CHANNEL 6
#define MQOT_TOPIC 8

/* ---------------------------------------------------------- open options */

#define MQOO_BIND_AS_Q_DEF 0x00000000
#define MQOO_READ_AHEAD_AS_Q_DEF 0x00000000
#define MQOO_INPUT_AS_Q_DEF 0x00000001
#define MQOO_INPUT_SHARED 0x00000002
#define MQOO_INPUT_EXCLUSIVE 0x00000004
#define MQOO_BROWSE 0x00000008
#define MQOO_OUTPUT 0x00000010
#define MQOO_INQUIRE 0x00000020
#define MQOO_SET 0x00000040
#define MQOO_SAVE_ALL_CONTEXT 0x00000080
#define MQOO_PASS_IDENTITY_CONTEXT 0x00000100
#define MQOO_PASS_ALL_CONTEXT 0x00000200
#define MQOO_SET_IDENTITY_CONTEXT 0x00000400
#define MQOO_SET_ALL_CONTEXT 0x00000800
#define MQOO_ALTERNATE_USER_AUTHORITY 0x00001000
#define MQOO_FAIL_IF_QUIESCING 0x00002000
#define MQOO_BIND_ON_OPEN 0x00004000
#define MQOO_BIND_NOT_FIXED 0x00008000
#define MQOO_RESOLVE_NAMES 0x00010000
#define MQOO_CO_OP 0x00020000
#define MQOO_RESOLVE_LOCAL_Q 0x00040000
#define MQOO_NO_READ_AHEAD 0x00080000
#define MQOO_READ_AHEAD 0x00100000
#define MQOO_NO_MULTICAST 0x00200000
#define MQOO_BIND_ON_GROUP 0x00400000

/* ---------------------------------------------------------- close options */

#define MQCO_NONE 0x00000000
#define MQCO_IMMEDIATE 0x00000000
#define MQCO_DELETE 0x00000001
#define MQCO_DELETE_PURGE 0x00000002

/* ---------------------------------------------------- put-message options */

#define MQPMO_NONE 0x00000000
#define MQPMO_SYNCPOINT 0x00000002
#define MQPMO_NO_SYNCPOINT 0x00000004
#define MQPMO_DEFAULT_CONTEXT 0x00000020
#define MQPMO_NEW_MSG_ID 0x00000040
#define MQPMO_NEW_CORREL_ID 0x00000080
#define MQPMO_PASS_IDENTITY_CONTEXT 0x00000100
#define MQPMO_PASS_ALL_CONTEXT 0x00000200
#define MQPMO_SET_IDENTITY_CONTEXT 0x00000400
#define MQPMO_SET_ALL_CONTEXT 0x00000800
#define MQPMO_ALTERNATE_USER_AUTHORITY 0x00001000
#define MQPMO_FAIL_IF_QUIESCING 0x00002000
#define MQPMO_NO_CONTEXT 0x00004000
#define MQPMO_LOGICAL_ORDER 0x00008000
#define MQPMO_ASYNC_RESPONSE 0x00010000
#define MQPMO_SYNC_RESPONSE 0x00020000
#define MQPMO_RESOLVE_LOCAL_Q 0x00040000
#define MQPMO_WARN_IF_NO_SUBS_MATCHED 0x00080000
#define MQPMO_RETAIN 0x00200000
#define MQPMO_MD_FOR_OUTPUT_ONLY 0x00800000
#define MQPMO_SCOPE_QMGR 0x04000000
#define MQPMO_SUPPRESS_REPLYTO 0x08000000
#define MQPMO_NOT_OWN_SUBS 0x10000000
#define MQPMO_RESPONSE_AS_Q_DEF 0x00000000
#define MQPMO_RESPONSE_AS_TOPIC_DEF 0x00000000

/* ---------------------------------------------------- get-message options */

#define MQGMO_NO_WAIT 0x00000000
#define MQGMO_NONE 0x00000000
#define MQGMO_WAIT 0x00000001
#define MQGMO_SYNCPOINT 0x00000002
#define MQGMO_NO_SYNCPOINT 0x00000004
#define MQGMO_SET_SIGNAL 0x00000008
#define MQGMO_BROWSE_FIRST 0x00000010
#define MQGMO_BROWSE_NEXT 0x00000020
#define MQGMO_ACCEPT_TRUNCATED_MSG 0x00000040
#define MQGMO_MARK_SKIP_BACKOUT 0x00000080
#define MQGMO_MSG_UNDER_CURSOR 0x00000100
#define MQGMO_LOCK 0x00000200
#define MQGMO_UNLOCK 0x00000400
#define MQGMO_BROWSE_MSG_UNDER_CURSOR 0x00000800
#define MQGMO_SYNCPOINT_IF_PERSISTENT 0x00001000
#define MQGMO_FAIL_IF_QUIESCING 0x00002000
#define MQGMO_CONVERT 0x00004000
#define MQGMO_LOGICAL_ORDER 0x00008000
#define MQGMO_COMPLETE_MSG 0x00010000
#define MQGMO_ALL_MSGS_AVAILABLE 0x00020000
#define MQGMO_ALL_SEGMENTS_AVAILABLE 0x00040000

#define MQWI_UNLIMITED (-1)

/* Match options (MQGMO version 2 and later). */
#define MQMO_NONE 0x00000000
#define MQMO_MATCH_MSG_ID 0x00000001
#define MQMO_MATCH_CORREL_ID 0x00000002
#define MQMO_MATCH_GROUP_ID 0x00000004
#define MQMO_MATCH_MSG_SEQ_NUMBER 0x00000008
#define MQMO_MATCH_OFFSET 0x00000010
#define MQMO_MATCH_MSG_TOKEN 0x00000020

/* Group and segment status (MQGMO version 2 and later). */
#define MQGS_NOT_IN_GROUP ' '
#define MQGS_MSG_IN_GROUP 'G'
#define MQGS_LAST_MSG_IN_GROUP 'L'
#define MQSS_NOT_A_SEGMENT ' '
#define MQSS_SEGMENT 'S'
#define MQSS_LAST_SEGMENT 'L'
#define MQSEG_INHIBITED ' '
#define MQSEG_ALLOWED 'A'

/* ------------------------------------------------- message descriptor values */

#define MQRO_NONE 0x00000000
#define MQRO_PAN 0x00000001
#define MQRO_NAN 0x00000002
#define MQRO_PASS_CORREL_ID 0x00000040
#define MQRO_PASS_MSG_ID 0x00000080
#define MQRO_COA 0x00000100
#define MQRO_COD 0x00000800
#define MQRO_EXPIRATION 0x00200000
#define MQRO_EXCEPTION 0x01000000
#define MQRO_DISCARD_MSG 0x08000000

#define MQMT_REQUEST 1
#define MQMT_REPLY 2
#define MQMT_REPORT 4
#define MQMT_DATAGRAM 8

#define MQEI_UNLIMITED (-1)

#define MQFB_NONE 0

/* Encoding: how integers, packed decimals and floating-point numbers are
 * stored, one hexadecimal digit each. This machine's is MQENC_NATIVE (546):
 * integers and decimals reversed (least significant byte first), IEEE floats
 * reversed. MQENC_INTEGER_NORMAL is most significant byte first (273 is the
 * all-normal encoding). */
#define MQENC_NATIVE 0x00000222
#define MQENC_INTEGER_MASK 0x0000000F
#define MQENC_DECIMAL_MASK 0x000000F0
#define MQENC_FLOAT_MASK 0x00000F00
#define MQENC_INTEGER_UNDEFINED 0x00000000
#define MQENC_INTEGER_NORMAL 0x00000001
#define MQENC_INTEGER_REVERSED 0x00000002
#define MQENC_DECIMAL_UNDEFINED 0x00000000
#define MQENC_DECIMAL_NORMAL 0x00000010
#define MQENC_DECIMAL_REVERSED 0x00000020
#define MQENC_FLOAT_UNDEFINED 0x00000000
#define MQENC_FLOAT_IEEE_NORMAL 0x00000100
#define MQENC_FLOAT_IEEE_REVERSED 0x00000200
#define MQENC_FLOAT_S390 0x00000300

/* Coded character set ids. MQCCSI_Q_MGR is the queue manager's own, 1208
 * (UTF-8): a put stores it in its place, and a converting get converts to it.
 * In a header's CodedCharSetId, 0 means the same and MQCCSI_INHERIT means that
 * what follows is in the header's own character set. MQCCSI_EMBEDDED says that
 * the data names its character sets itself (command-format strings). */
#define MQCCSI_UNDEFINED 0
#define MQCCSI_DEFAULT 0
#define MQCCSI_Q_MGR 0
#define MQCCSI_INHERIT (-2)
#define MQCCSI_EMBEDDED (-1)

#define MQPRI_PRIORITY_AS_Q_DEF (-1)
#define MQPRI_PRIORITY_AS_PARENT (-2)
#define MQPRI_PRIORITY_AS_PUBLISHED (-3)

#define MQPER_NOT_PERSISTENT 0
#define MQPER_PERSISTENT 1
#define MQPER_PERSISTENCE_AS_Q_DEF 2

#define MQAT_UNKNOWN (-1)
#define MQAT_NO_CONTEXT 0
#define MQAT_CICS 1
#define MQAT_DOS 5
#define MQAT_UNIX 6
#define MQAT_QMGR 7
#define MQAT_WINDOWS 9
#define MQAT_WINDOWS_NT 11
#define MQAT_DEFAULT MQAT_UNIX

#define MQMF_NONE 0x00000000
#define MQMF_SEGMENTATION_ALLOWED 0x00000001
#define MQMF_MSG_IN_GROUP 0x00000008
#define MQMF_LAST_MSG_IN_GROUP 0x00000010
#define MQMF_SEGMENT 0x00000002
#define MQMF_LAST_SEGMENT 0x00000004

#define MQOL_UNDEFINED (-1)

/* Format names, 8 characters each. */
#define MQFMT_NONE "        "
#define MQFMT_STRING "MQSTR   "
#define MQFMT_MD_EXTENSION "MQHMDE  "
#define MQFMT_DEAD_LETTER_HEADER "MQDEAD  "
#define MQFMT_IMS "MQIMS   "
#define MQFMT_CICS "MQCICS  "
#define MQFMT_REF_MSG_HEADER "MQHREF  "
#define MQFMT_WORK_INFO_HEADER "MQHWIH  "
#define MQFMT_RF_HEADER "MQHRF   "
#define MQFMT_RF_HEADER_2 "MQHRF2  "
#define MQFMT_ADMIN "MQADMIN "
#define MQFMT_PCF "MQPCF   "
#define MQFMT_EVENT "MQEVENT "

/* --------------------------------------------------------------- MQCHARV */

typedef struct tagMQCHARV {
  MQPTR VSPtr;
  MQLONG VSOffset;
  MQLONG VSBufSize;
  MQLONG VSLength;
  MQLONG VSCCSID;
} MQCHARV;

#define MQCHARV_DEFAULT NULL, 0, 0, 0, MQCCSI_APPL

#define MQCCSI_APPL (-3)

/* ------------------------------------------------------------------- MQOD */

typedef struct tagMQOD {
  MQCHAR4 StrucId;
  MQLONG Version;
  MQLONG ObjectType;
  MQCHAR48 ObjectName;
  MQCHAR48 ObjectQMgrName;
  MQCHAR48 DynamicQName;
  MQCHAR12 AlternateUserId;
  /* version 2 */
  MQLONG RecsPresent;
  MQLONG KnownDestCount;
  MQLONG UnknownDestCount;
  MQLONG InvalidDestCount;
  MQLONG ObjectRecOffset;
  MQLONG ResponseRecOffset;
  MQPTR ObjectRecPtr;
  MQPTR ResponseRecPtr;
  /* version 3 */
  MQBYTE40 AlternateSecurityId;
  MQCHAR48 ResolvedQName;
  MQCHAR48 ResolvedQMgrName;
  /* version 4 */
  MQCHARV ObjectString;
  MQCHARV SelectionString;
  MQCHARV ResObjectString;
  MQLONG ResolvedType;
} MQOD;
typedef MQOD* PMQOD;

#define MQOD_STRUC_ID "OD  "
#define MQOD_VERSION_1 1
#define MQOD_VERSION_2 2
#define MQOD_VERSION_3 3
#define MQOD_VERSION_4 4
#define MQOD_CURRENT_VERSION 4
#define MQOD_LENGTH_1 168

#define VEXAMQ_BLANKS4 ' ', ' ', ' ', ' '
#define VEXAMQ_BLANKS8 VEXAMQ_BLANKS4, VEXAMQ_BLANKS4

#define MQOD_DEFAULT                                                                                              \
  {'O', 'D', ' ', ' '}, MQOD_VERSION_1, MQOT_Q, {0}, {0}, {'D', 'Y', 'N', '.', '*'}, {0}, 0, 0, 0, 0, 0, 0, NULL, \
      NULL, {0}, {0}, {0}, {MQCHARV_DEFAULT}, {MQCHARV_DEFAULT}, {MQCHARV_DEFAULT}, MQOT_Q

/* ------------------------------------------------------------------- MQMD */

typedef struct tagMQMD {
  MQCHAR4 StrucId;
  MQLONG Version;
  MQLONG Report;
  MQLONG MsgType;
  MQLONG Expiry; /* tenths of a second from the put, or MQEI_UNLIMITED; see MQGET */
  MQLONG Feedback;
  MQLONG Encoding;
  MQLONG CodedCharSetId;
  MQCHAR8 Format;
  MQLONG Priority;
  MQLONG Persistence;
  MQBYTE24 MsgId;
  MQBYTE24 CorrelId;
  MQLONG BackoutCount;
  MQCHAR48 ReplyToQ;
  MQCHAR48 ReplyToQMgr;
  MQCHAR12 UserIdentifier;
  MQBYTE32 AccountingToken;
  MQCHAR32 ApplIdentityData;
  MQLONG PutApplType;
  MQCHAR28 PutApplName;
  MQCHAR8 PutDate;
  MQCHAR8 PutTime;
  MQCHAR4 ApplOriginData;
  /* version 2 */
  MQBYTE24 GroupId;
  MQLONG MsgSeqNumber;
  MQLONG Offset;
  MQLONG MsgFlags;
  MQLONG OriginalLength;
} MQMD;
typedef MQMD* PMQMD;

#define MQMD_STRUC_ID "MD  "
#define MQMD_VERSION_1 1
#define MQMD_VERSION_2 2
#define MQMD_CURRENT_VERSION 2
#define MQMD_LENGTH_1 324
#define MQMD_LENGTH_2 364

#define MQMI_NONE \
  { 0 }
#define MQCI_NONE \
  { 0 }
#define MQGI_NONE \
  { 0 }
#define MQACT_NONE \
  { 0 }

#define MQMD_DEFAULT                                                                                                \
  {'M', 'D', ' ', ' '}, MQMD_VERSION_1, MQRO_NONE, MQMT_DATAGRAM, MQEI_UNLIMITED, MQFB_NONE, MQENC_NATIVE,          \
      MQCCSI_Q_MGR, {VEXAMQ_BLANKS8}, MQPRI_PRIORITY_AS_Q_DEF, MQPER_PERSISTENCE_AS_Q_DEF, MQMI_NONE, MQCI_NONE, 0, \
      {0}, {0}, {0}, MQACT_NONE, {0}, MQAT_NO_CONTEXT, {0}, {0}, {0}, {0}, MQGI_NONE, 1, 0, MQMF_NONE, MQOL_UNDEFINED

/* ------------------------------------------------------------------ MQPMO */

typedef struct tagMQPMO {
  MQCHAR4 StrucId;
  MQLONG Version;
  MQLONG Options;
  MQLONG Timeout;
  MQHOBJ Context;
  MQLONG KnownDestCount;
  MQLONG UnknownDestCount;
  MQLONG InvalidDestCount;
  MQCHAR48 ResolvedQName;
  MQCHAR48 ResolvedQMgrName;
  /* version 2 */
  MQLONG RecsPresent;
  MQLONG PutMsgRecFields;
  MQLONG PutMsgRecOffset;
  MQLONG ResponseRecOffset;
  MQPTR PutMsgRecPtr;
  MQPTR ResponseRecPtr;
  /* version 3 */
  MQHMSG OriginalMsgHandle;
  MQHMSG NewMsgHandle;
  MQLONG Action;
  MQLONG PubLevel;
} MQPMO;
typedef MQPMO* PMQPMO;

#define MQPMO_STRUC_ID "PMO "
#define MQPMO_VERSION_1 1
#define MQPMO_VERSION_2 2
#define MQPMO_VERSION_3 3
#define MQPMO_CURRENT_VERSION 3
#define MQPMO_LENGTH_1 128

#define MQACTP_NEW 0

#define MQPMO_DEFAULT                                                                                             \
  {'P', 'M', 'O', ' '}, MQPMO_VERSION_1, MQPMO_NONE, -1, 0, 0, 0, 0, {0}, {0}, 0, 0, 0, 0, NULL, NULL, MQHM_NONE, \
      MQHM_NONE, MQACTP_NEW, 9

/* ------------------------------------------------------------------ MQGMO */

typedef struct tagMQGMO {
  MQCHAR4 StrucId;
  MQLONG Version;
  MQLONG Options;
  MQLONG WaitInterval;
  MQLONG Signal1;
  MQLONG Signal2;
  MQCHAR48 ResolvedQName;
  /* version 2 */
  MQLONG MatchOptions;
  MQCHAR GroupStatus;
  MQCHAR SegmentStatus;
  MQCHAR Segmentation;
  MQCHAR Reserved1;
  /* version 3 */
  MQBYTE16 MsgToken;
  MQLONG ReturnedLength;
  /* version 4 */
  MQLONG Reserved2;
  MQHMSG MsgHandle;
} MQGMO;
typedef MQGMO* PMQGMO;

#define MQGMO_STRUC_ID "GMO "
#define MQGMO_VERSION_1 1
#define MQGMO_VERSION_2 2
#define MQGMO_VERSION_3 3
#define MQGMO_VERSION_4 4
#define MQGMO_CURRENT_VERSION 4
#define MQGMO_LENGTH_1 72
#define MQGMO_LENGTH_2 80
#define MQGMO_LENGTH_3 100

#define MQRL_UNDEFINED (-1)

#define MQGMO_DEFAULT                                                                                               \
  {'G', 'M', 'O', ' '}, MQGMO_VERSION_1, (MQGMO_NO_WAIT | MQGMO_NO_SYNCPOINT), 0, 0, 0, {0},                        \
      (MQMO_MATCH_MSG_ID | MQMO_MATCH_CORREL_ID), MQGS_NOT_IN_GROUP, MQSS_NOT_A_SEGMENT, MQSEG_INHIBITED, ' ', {0}, \
      MQRL_UNDEFINED, 0, MQHM_NONE

/* ------------------------------------------------------------------ MQMDE */

typedef struct tagMQMDE {
  MQCHAR4 StrucId;
  MQLONG Version;
  MQLONG StrucLength;
  MQLONG Encoding;
  MQLONG CodedCharSetId;
  MQCHAR8 Format;
  MQLONG Flags;
  MQBYTE24 GroupId;
  MQLONG MsgSeqNumber;
  MQLONG Offset;
  MQLONG MsgFlags;
  MQLONG OriginalLength;
} MQMDE;

#define MQMDE_STRUC_ID "MDE "
#define MQMDE_VERSION_2 2
#define MQMDE_LENGTH_2 72
#define MQMDEF_NONE 0

#define MQMDE_DEFAULT                                                                                      \
  {'M', 'D', 'E', ' '}, MQMDE_VERSION_2, MQMDE_LENGTH_2, MQENC_NATIVE, MQCCSI_UNDEFINED, {VEXAMQ_BLANKS8}, \
      MQMDEF_NONE, MQGI_NONE, 1, 0, MQMF_NONE, MQOL_UNDEFINED

/* ------------------------------------------------------------------ MQDLH */

typedef struct tagMQDLH {
  MQCHAR4 StrucId;
  MQLONG Version;
  MQLONG Reason;
  MQCHAR48 DestQName;
  MQCHAR48 DestQMgrName;
  MQLONG Encoding;
  MQLONG CodedCharSetId;
  MQCHAR8 Format;
  MQLONG PutApplType;
  MQCHAR28 PutApplName;
  MQCHAR8 PutDate;
  MQCHAR8 PutTime;
} MQDLH;

#define MQDLH_STRUC_ID "DLH "
#define MQDLH_VERSION_1 1
#define MQDLH_LENGTH_1 172

#define MQDLH_DEFAULT \
  {'D', 'L', 'H', ' '}, MQDLH_VERSION_1, MQRC_NONE, {0}, {0}, 0, MQCCSI_UNDEFINED, {VEXAMQ_BLANKS8}, 0, {0}, {0}, { 0 }

/* ------------------------------------------------------------------ MQIIH */

typedef struct tagMQIIH {
  MQCHAR4 StrucId;
  MQLONG Version;
  MQLONG StrucLength;
  MQLONG Encoding;
  MQLONG CodedCharSetId;
  MQCHAR8 Format;
  MQLONG Flags;
  MQCHAR8 LTermOverride;
  MQCHAR8 MFSMapName;
  MQCHAR8 ReplyToFormat;
  MQCHAR8 Authenticator;
  MQBYTE16 TranInstanceId;
  MQCHAR TranState;
  MQCHAR CommitMode;
  MQCHAR SecurityScope;
  MQCHAR Reserved;
} MQIIH;

#define MQIIH_STRUC_ID "IIH "
#define MQIIH_VERSION_1 1
#define MQIIH_LENGTH_1 84
#define MQIIH_NONE 0

#define MQIIH_DEFAULT                                                                                       \
  {'I', 'I', 'H', ' '}, MQIIH_VERSION_1, MQIIH_LENGTH_1, 0, MQCCSI_UNDEFINED, {VEXAMQ_BLANKS8}, MQIIH_NONE, \
      {VEXAMQ_BLANKS8}, {VEXAMQ_BLANKS8}, {VEXAMQ_BLANKS8}, {VEXAMQ_BLANKS8}, {0}, ' ', '0', 'C', ' '

/* ------------------------------------------------------------------ MQCIH */

typedef struct tagMQCIH {
  MQCHAR4 StrucId;
  MQLONG Version;
  MQLONG StrucLength;
  MQLONG Encoding;
  MQLONG CodedCharSetId;
  MQCHAR8 Format;
  MQLONG Flags;
  MQLONG ReturnCode;
  MQLONG CompCode;
  MQLONG Reason;
  MQLONG UOWControl;
  MQLONG GetWaitInterval;
  MQLONG LinkType;
  MQLONG OutputDataLength;
  MQLONG FacilityKeepTime;
  MQLONG ADSDescriptor;
  MQLONG ConversationalTask;
  MQLONG TaskEndStatus;
  MQBYTE8 Facility;
  MQCHAR4 Function;
  MQCHAR4 AbendCode;
  MQCHAR8 Authenticator;
  MQCHAR8 Reserved1;
  MQCHAR8 ReplyToFormat;
  MQCHAR4 RemoteSysId;
  MQCHAR4 RemoteTransId;
  MQCHAR4 TransactionId;
  MQCHAR4 FacilityLike;
  MQCHAR4 AttentionId;
  MQCHAR4 StartCode;
  MQCHAR4 CancelCode;
  MQCHAR4 NextTransactionId;
  MQCHAR8 Reserved2;
  MQCHAR8 Reserved3;
  /* version 2 */
  MQLONG CursorPosition;
  MQLONG ErrorOffset;
  MQLONG InputItem;
  MQLONG Reserved4;
} MQCIH;

#define MQCIH_STRUC_ID "CIH "
#define MQCIH_VERSION_1 1
#define MQCIH_VERSION_2 2
#define MQCIH_LENGTH_1 164
#define MQCIH_LENGTH_2 180
#define MQCUOWC_ONLY 0x00000111
#define MQCGWI_DEFAULT (-2)
#define MQCLT_PROGRAM 1
#define MQCLT_TRANSACTION 2
#define MQCODL_AS_INPUT (-1)

#define MQCIH_DEFAULT                                                                                             \
  {'C', 'I', 'H', ' '}, MQCIH_VERSION_2, MQCIH_LENGTH_2, 0, MQCCSI_UNDEFINED, {VEXAMQ_BLANKS8}, 0, 0, MQCC_OK,    \
      MQRC_NONE, MQCUOWC_ONLY, MQCGWI_DEFAULT, MQCLT_PROGRAM, MQCODL_AS_INPUT, 0, 0, 0, 0, {0}, {VEXAMQ_BLANKS4}, \
      {VEXAMQ_BLANKS4}, {VEXAMQ_BLANKS8}, {VEXAMQ_BLANKS8}, {VEXAMQ_BLANKS8}, {VEXAMQ_BLANKS4}, {VEXAMQ_BLANKS4}, \
      {VEXAMQ_BLANKS4}, {VEXAMQ_BLANKS4}, {VEXAMQ_BLANKS4}, {VEXAMQ_BLANKS4}, {VEXAMQ_BLANKS4}, {VEXAMQ_BLANKS4}, \
      {VEXAMQ_BLANKS8}, {VEXAMQ_BLANKS8}, 0, 0, 0, 0

/* ------------------------------------------------------------------ MQRMH */

typedef struct tagMQRMH {
  MQCHAR4 StrucId;
  MQLONG Version;
  MQLONG StrucLength;
  MQLONG Encoding;
  MQLONG CodedCharSetId;
  MQCHAR8 Format;
  MQLONG Flags;
  MQCHAR8 ObjectType;
  MQBYTE24 ObjectInstanceId;
  MQLONG SrcEnvLength;
  MQLONG SrcEnvOffset;
  MQLONG SrcNameLength;
  MQLONG SrcNameOffset;
  MQLONG DestEnvLength;
  MQLONG DestEnvOffset;
  MQLONG DestNameLength;
  MQLONG DestNameOffset;
  MQLONG DataLogicalLength;
  MQLONG DataLogicalOffset;
  MQLONG DataLogicalOffset2;
} MQRMH;

#define MQRMH_STRUC_ID "RMH "
#define MQRMH_VERSION_1 1
#define MQRMH_LENGTH_1 108

#define MQRMH_DEFAULT                                                                                              \
  {'R', 'M', 'H', ' '}, MQRMH_VERSION_1, 0, MQENC_NATIVE, MQCCSI_UNDEFINED, {VEXAMQ_BLANKS8}, 0, {VEXAMQ_BLANKS8}, \
      {0}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0

/* ------------------------------------------------------------------ MQWIH */

typedef struct tagMQWIH {
  MQCHAR4 StrucId;
  MQLONG Version;
  MQLONG StrucLength;
  MQLONG Encoding;
  MQLONG CodedCharSetId;
  MQCHAR8 Format;
  MQLONG Flags;
  MQCHAR32 ServiceName;
  MQCHAR8 ServiceStep;
  MQBYTE16 MsgToken;
  MQCHAR32 Reserved;
} MQWIH;

#define MQWIH_STRUC_ID "WIH "
#define MQWIH_VERSION_1 1
#define MQWIH_LENGTH_1 120

#define VEXAMQ_BLANKS32 VEXAMQ_BLANKS8, VEXAMQ_BLANKS8, VEXAMQ_BLANKS8, VEXAMQ_BLANKS8

#define MQWIH_DEFAULT                                                                                                 \
  {'W', 'I', 'H', ' '}, MQWIH_VERSION_1, MQWIH_LENGTH_1, 0, MQCCSI_UNDEFINED, {VEXAMQ_BLANKS8}, 0, {VEXAMQ_BLANKS32}, \
      {VEXAMQ_BLANKS8}, {0}, {                                                                                        \
    VEXAMQ_BLANKS32                                                                                                   \
  }

/* ----------------------------------------------------------------- MQSAPH */

/* Header in front of data for an enterprise-application gateway. */
typedef struct tagMQSAPH {
  MQCHAR4 StrucId;
  MQLONG Version;
  MQLONG StrucLength;
  MQLONG Encoding;
  MQLONG CodedCharSetId;
  MQCHAR8 Format;
  MQLONG Flags;
  MQCHAR Client[3];
  MQCHAR Language;
  MQCHAR48 HostName;
  MQCHAR12 UserId;
  MQCHAR8 Password;
  MQCHAR SystemNumber[2];
  MQBYTE Reserved[2];
} MQSAPH;

#define MQSAPH_STRUC_ID "SAPH"
#define MQSAPH_VERSION_1 1
#define MQSAPH_LENGTH_1 108

#define MQSAPH_DEFAULT                                                                                \
  {'S', 'A', 'P', 'H'}, MQSAPH_VERSION_1, MQSAPH_LENGTH_1, MQENC_NATIVE, MQCCSI_UNDEFINED,            \
      {'M', 'Q', 'S', 'T', 'R', ' ', ' ', ' '}, 0, {' ', ' ', ' '}, ' ', {0}, {0}, {0}, {'0', '0'}, { \
    0                                                                                                 \
  }

/* ------------------------------------------------------------ MQRFH, MQRFH2 */

typedef struct tagMQRFH {
  MQCHAR4 StrucId;
  MQLONG Version;
  MQLONG StrucLength;
  MQLONG Encoding;
  MQLONG CodedCharSetId;
  MQCHAR8 Format;
  MQLONG Flags;
} MQRFH;

typedef struct tagMQRFH2 {
  MQCHAR4 StrucId;
  MQLONG Version;
  MQLONG StrucLength;
  MQLONG Encoding;
  MQLONG CodedCharSetId;
  MQCHAR8 Format;
  MQLONG Flags;
  MQLONG NameValueCCSID;
} MQRFH2;

#define MQRFH_STRUC_ID "RFH "
#define MQRFH_VERSION_1 1
#define MQRFH_VERSION_2 2
#define MQRFH_STRUC_LENGTH_FIXED 32
#define MQRFH_STRUC_LENGTH_FIXED_2 36
#define MQRFH_NONE 0

#define MQRFH_DEFAULT                                                                                                \
  {'R', 'F', 'H', ' '}, MQRFH_VERSION_1, MQRFH_STRUC_LENGTH_FIXED, MQENC_NATIVE, MQCCSI_UNDEFINED, {VEXAMQ_BLANKS8}, \
      MQRFH_NONE

#define MQRFH2_DEFAULT                                                                                               \
  {'R', 'F', 'H', ' '}, MQRFH_VERSION_2, MQRFH_STRUC_LENGTH_FIXED_2, MQENC_NATIVE, MQCCSI_INHERIT, {VEXAMQ_BLANKS8}, \
      MQRFH_NONE, 1208

/* ------------------------------------------- programmable command format */

#define MQCFT_COMMAND 1
#define MQCFT_RESPONSE 2
#define MQCFT_INTEGER 3
#define MQCFT_STRING 4
#define MQCFT_INTEGER_LIST 5
#define MQCFT_STRING_LIST 6
#define MQCFT_EVENT 7

#define MQCFH_VERSION_1 1
#define MQCFH_STRUC_LENGTH 36
#define MQCFIN_STRUC_LENGTH 16
#define MQCFST_STRUC_LENGTH_FIXED 20
#define MQCFIL_STRUC_LENGTH_FIXED 16
#define MQCFSL_STRUC_LENGTH_FIXED 24
#define MQCFC_LAST 1
#define MQCFC_NOT_LAST 0

typedef struct tagMQCFH {
  MQLONG Type;
  MQLONG StrucLength;
  MQLONG Version;
  MQLONG Command;
  MQLONG MsgSeqNumber;
  MQLONG Control;
  MQLONG CompCode;
  MQLONG Reason;
  MQLONG ParameterCount;
} MQCFH;

#define MQCFH_DEFAULT MQCFT_COMMAND, MQCFH_STRUC_LENGTH, MQCFH_VERSION_1, 0, 1, MQCFC_LAST, MQCC_OK, MQRC_NONE, 0

/* Integer parameter. */
typedef struct tagMQCFIN {
  MQLONG Type;
  MQLONG StrucLength;
  MQLONG Parameter;
  MQLONG Value;
} MQCFIN;

#define MQCFIN_DEFAULT MQCFT_INTEGER, MQCFIN_STRUC_LENGTH, 0, 0

/* String parameter: the fixed part; StringLength bytes of string follow it. */
typedef struct tagMQCFST {
  MQLONG Type;
  MQLONG StrucLength;
  MQLONG Parameter;
  MQLONG CodedCharSetId;
  MQLONG StringLength;
} MQCFST;

#define MQCFST_DEFAULT MQCFT_STRING, MQCFST_STRUC_LENGTH_FIXED, 0, MQCCSI_DEFAULT, 0

/* Integer-list parameter: the fixed part; Count integers follow it. */
typedef struct tagMQCFIL {
  MQLONG Type;
  MQLONG StrucLength;
  MQLONG Parameter;
  MQLONG Count;
} MQCFIL;

#define MQCFIL_DEFAULT MQCFT_INTEGER_LIST, MQCFIL_STRUC_LENGTH_FIXED, 0, 0

/* String-list parameter: the fixed part; Count strings of StringLength bytes
 * follow it. */
typedef struct tagMQCFSL {
  MQLONG Type;
  MQLONG StrucLength;
  MQLONG Parameter;
  MQLONG CodedCharSetId;
  MQLONG Count;
  MQLONG StringLength;
} MQCFSL;

#define MQCFSL_DEFAULT MQCFT_STRING_LIST, MQCFSL_STRUC_LENGTH_FIXED, 0, MQCCSI_DEFAULT, 0, 0

/* ------------------------------------------------------------ layout checks */

#if defined(__cplusplus)
#define VEXAMQ_SIZE_CHECK(t, n) static_assert(sizeof(t) == (n), #t " size")
#else
#define VEXAMQ_SIZE_CHECK(t, n) _Static_assert(sizeof(t) == (n), #t " size")
#endif
VEXAMQ_SIZE_CHECK(MQMD, 364);
VEXAMQ_SIZE_CHECK(MQMDE, 72);
VEXAMQ_SIZE_CHECK(MQDLH, 172);
VEXAMQ_SIZE_CHECK(MQIIH, 84);
VEXAMQ_SIZE_CHECK(MQCIH, 180);
VEXAMQ_SIZE_CHECK(MQRMH, 108);
VEXAMQ_SIZE_CHECK(MQWIH, 120);
VEXAMQ_SIZE_CHECK(MQSAPH, 108);
VEXAMQ_SIZE_CHECK(MQRFH, 32);
VEXAMQ_SIZE_CHECK(MQRFH2, 36);
VEXAMQ_SIZE_CHECK(MQCFH, 36);
VEXAMQ_SIZE_CHECK(MQCFIN, 16);
VEXAMQ_SIZE_CHECK(MQCFST, 20);
VEXAMQ_SIZE_CHECK(MQCFIL, 16);
VEXAMQ_SIZE_CHECK(MQCFSL, 24);
#undef VEXAMQ_SIZE_CHECK

/* ----------------------------------------------------------------- calls */

/* Connects to the queue manager named by the 48-character QMgrName (blank or
 * zero-filled: the default queue manager). */
void MQCONN(PMQCHAR pQMgrName, PMQHCONN pHconn, PMQLONG pCompCode, PMQLONG pReason);

/* Ends the connection; work still in a unit of work is backed out, or
 * committed when the queue manager was created with
 * `vexaqm create QMGR --on-disconnect commit` (a commit that fails backs the
 * work out and answers MQCC_WARNING, MQRC_BACKED_OUT). The work of a process
 * that ends without MQDISC is backed out either way. */
void MQDISC(PMQHCONN pHconn, PMQLONG pCompCode, PMQLONG pReason);

/* Opens the object that the MQOD names, for the given MQOO_* options. An open
 * for input fails with MQRC_OBJECT_IN_USE while the queue is open for
 * MQOO_INPUT_EXCLUSIVE, and an exclusive one while the queue is open for input
 * at all (by this or any other connection; those of processes that have ended
 * do not count). MQOO_INPUT_AS_Q_DEF opens shared or exclusive as the queue
 * was defined (`vexaqm define ... --shareability`, shared by default). */
void MQOPEN(MQHCONN Hconn, PMQVOID pObjDesc, MQLONG Options, PMQHOBJ pHobj, PMQLONG pCompCode, PMQLONG pReason);

/* Closes an object handle. */
void MQCLOSE(MQHCONN Hconn, PMQHOBJ pHobj, MQLONG Options, PMQLONG pCompCode, PMQLONG pReason);

/* Puts BufferLength bytes with the given MQMD (updated on return) and MQPMO.
 * A put that would take the queue past its maximum depth fails with
 * MQRC_Q_FULL; messages put or got under syncpoint and not yet committed, by
 * any connection, count toward it. */
void MQPUT(MQHCONN Hconn, MQHOBJ Hobj, PMQVOID pMsgDesc, PMQVOID pPutMsgOpts, MQLONG BufferLength, PMQVOID pBuffer,
           PMQLONG pCompCode, PMQLONG pReason);

/* Gets a message into Buffer; *pDataLength receives the message's full length
 * even when it did not fit.
 *
 * A message whose Expiry has passed is never returned (by a get or a browse)
 * and leaves the queue; the Expiry returned is the time the message has left,
 * in tenths of a second rounded up (at least 1). A message got under
 * syncpoint by a process that ended before its unit of work did is back on
 * its queue, with BackoutCount raised by one, for the next get of any
 * connection.
 *
 * With MQGMO_CONVERT the data comes in the CodedCharSetId and Encoding that
 * the caller's MQMD asks for (MQCCSI_Q_MGR: 1208), and the returned MQMD says
 * which ones the data is in: the asked-for ones when converted, the message's
 * own when not. A message already in them is returned as it is. Otherwise:
 *   - MQFMT_STRING data is converted character by character (iconv). Supported
 *     character sets: 37, 273, 277, 278, 280, 284, 285, 297, 367, 437, 500,
 *     819, 850, 871, 912, 915, 923, 1047, 1140, 1141, 1148, 1200, 1208,
 *     1250-1254 and 5348. UTF-16 (1200) is in the byte order of the integer
 *     encoding: MQENC_INTEGER_NORMAL most significant byte first, REVERSED
 *     least significant first, without a byte-order mark.
 *   - The headers MQFMT_DEAD_LETTER_HEADER, MQFMT_MD_EXTENSION, MQFMT_IMS,
 *     MQFMT_CICS, MQFMT_REF_MSG_HEADER, MQFMT_WORK_INFO_HEADER,
 *     MQFMT_RF_HEADER and MQFMT_RF_HEADER_2 have their integers put in the
 *     asked-for byte order and their character fields (fixed width, padded
 *     with blanks) converted; each is read in the character set and encoding
 *     of what stands before it, and its Format, CodedCharSetId and Encoding
 *     say what follows, which is converted in turn. Converted headers carry
 *     the asked-for CodedCharSetId (MQCCSI_INHERIT stays) and Encoding.
 *     MQRFH2 name/value data stays in its NameValueCCSID (UTF-16 in it
 *     follows the byte order).
 *   - MQFMT_ADMIN, MQFMT_PCF and MQFMT_EVENT: the MQCFH and the parameters
 *     after it (up to the end of the data) have their integers converted;
 *     MQCFST and MQCFSL strings are converted from the character set they
 *     name (MQCCSI_DEFAULT: the message's), and their lengths follow.
 *   - Data of any other format, MQFMT_NONE included, cannot be converted.
 * A message that cannot be converted is returned unconverted, whole, with
 * MQCC_WARNING and one of: MQRC_FORMAT_ERROR (a format that cannot be
 * converted, or a header that does not hold together), MQRC_SOURCE_CCSID_ERROR
 * or MQRC_TARGET_CCSID_ERROR (a character set not supported),
 * MQRC_SOURCE_INTEGER_ENC_ERROR or MQRC_TARGET_INTEGER_ENC_ERROR (an
 * encoding whose integer byte order is undefined, where it matters),
 * MQRC_CONVERTED_STRING_TOO_BIG (a header field that does not fit its width
 * once converted) or MQRC_NOT_CONVERTED (a character that is not valid in
 * the message's character set or has no equal in the asked-for one). A get
 * removes the message all the same.
 * Whether a get may take a message is decided on its unconverted length.
 * When that fits Buffer but the converted data does not, the message is taken
 * and returned unconverted with MQRC_CONVERTED_MSG_TOO_BIG (DataLength: the
 * unconverted length). When neither fits, Buffer holds the first BufferLength
 * bytes of the converted data with MQRC_TRUNCATED_MSG_ACCEPTED or
 * MQRC_TRUNCATED_MSG_FAILED; DataLength is then a buffer length that takes
 * the message converted. A truncation's reason comes before a conversion's. */
void MQGET(MQHCONN Hconn, MQHOBJ Hobj, PMQVOID pMsgDesc, PMQVOID pGetMsgOpts, MQLONG BufferLength, PMQVOID pBuffer,
           PMQLONG pDataLength, PMQLONG pCompCode, PMQLONG pReason);

/* Commits the connection's unit of work. */
void MQCMIT(MQHCONN Hconn, PMQLONG pCompCode, PMQLONG pReason);

/* Backs out the connection's unit of work. */
void MQBACK(MQHCONN Hconn, PMQLONG pCompCode, PMQLONG pReason);

#ifdef __cplusplus
}
#endif

#endif /* VEXAMQ_MQI_H */
