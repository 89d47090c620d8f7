/* put_get: puts a line of text on a queue under syncpoint, commits, gets it
 * back under syncpoint and commits again.
 *
 *   usage: put_get QUEUE [QMGR] [TEXT]
 *
 * Build against an installed tree:
 *   cc examples/put_get.c -I DIR/include -L DIR/lib -lvexamq -Wl,-rpath,DIR/lib -o put_get
 */
#include <stdio.h>
#include <string.h>
#include <vexamq/mqi.h>

static int check(const char* what, MQLONG cc, MQLONG rc) {
  if (cc == MQCC_FAILED) {
    fprintf(stderr, "put_get: %s failed: reason %d\n", what, (int)rc);
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  MQCHAR48 qmgr = {0};
  MQHCONN hconn = MQHC_UNUSABLE_HCONN;
  MQHOBJ hobj = MQHO_UNUSABLE_HOBJ;
  MQOD od = {MQOD_DEFAULT};
  MQMD md = {MQMD_DEFAULT};
  MQPMO pmo = {MQPMO_DEFAULT};
  MQGMO gmo = {MQGMO_DEFAULT};
  MQLONG cc, rc, length = 0;
  char buffer[1024];
  const char* text = argc > 3 ? argv[3] : "hello from put_get";

  if (argc < 2) {
    fprintf(stderr, "usage: put_get QUEUE [QMGR] [TEXT]\n");
    return 2;
  }
  if (argc > 2) strncpy(qmgr, argv[2], sizeof qmgr);
  strncpy(od.ObjectName, argv[1], sizeof od.ObjectName);

  MQCONN(qmgr, &hconn, &cc, &rc);
  if (check("MQCONN", cc, rc)) return 1;
  MQOPEN(hconn, &od, MQOO_OUTPUT | MQOO_INPUT_SHARED, &hobj, &cc, &rc);
  if (check("MQOPEN", cc, rc)) return 1;

  memcpy(md.Format, MQFMT_STRING, MQ_FORMAT_LENGTH);
  pmo.Options = MQPMO_SYNCPOINT | MQPMO_NEW_MSG_ID;
  MQPUT(hconn, hobj, &md, &pmo, (MQLONG)strlen(text), (PMQVOID)text, &cc, &rc);
  if (check("MQPUT", cc, rc)) return 1;
  MQCMIT(hconn, &cc, &rc);
  if (check("MQCMIT", cc, rc)) return 1;

  /* Get the message just put: match on its MsgId. */
  gmo.Options = MQGMO_SYNCPOINT | MQGMO_WAIT;
  gmo.WaitInterval = 5000;
  memset(md.CorrelId, 0, sizeof md.CorrelId);
  MQGET(hconn, hobj, &md, &gmo, (MQLONG)sizeof buffer - 1, buffer, &length, &cc, &rc);
  if (check("MQGET", cc, rc)) return 1;
  MQCMIT(hconn, &cc, &rc);
  if (check("MQCMIT", cc, rc)) return 1;
  buffer[length < (MQLONG)sizeof buffer ? length : (MQLONG)sizeof buffer - 1] = '\0';
  printf("got back: %s\n", buffer);

  MQCLOSE(hconn, &hobj, MQCO_NONE, &cc, &rc);
  if (check("MQCLOSE", cc, rc)) return 1;
  MQDISC(&hconn, &cc, &rc);
  return check("MQDISC", cc, rc);
}
