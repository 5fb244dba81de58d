"""Decodes a received message with Python's mail parser, independently of the sender: writes
the decoded subject, From, To, content type, charset and body (UTF-8, line ends as "\n") to the
file given second, one item per line after a "name:" line, the body last."""
import email
import email.header
import email.policy
import sys

with open(sys.argv[1], "rb") as f:
    msg = email.message_from_binary_file(f, policy=email.policy.default)
body = msg.get_content().replace("\r\n", "\n")
with open(sys.argv[2], "w", encoding="utf-8", newline="") as out:
    out.write("subject:%s\n" % msg["Subject"])
    out.write("from:%s\n" % msg["From"])
    out.write("to:%s\n" % msg["To"])
    out.write("type:%s\n" % msg.get_content_type())
    out.write("charset:%s\n" % msg.get_content_charset())
    out.write("body:\n%s" % body)
