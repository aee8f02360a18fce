"""A handler for the fixture's own tests: a handler argument named like a path is served as
that path's content; "/pattern/<n>" answers n bytes of byte_pattern; "/echo" answers the
request body; anything else is 404."""

import re

from tls_fixture import RecordingHandler

_PATTERN = re.compile(r"/pattern/([0-9]{1,8})")


def byte_pattern(size):
    # A period that is no power of two, so a range served from the wrong offset shows.
    return bytes(i % 251 for i in range(size))


class PatternHandler(RecordingHandler):
    def do_GET(self):
        match = _PATTERN.fullmatch(self.path)
        if self.path in self.args:
            self.send_bytes(self.args[self.path].encode())
        elif match:
            self.send_bytes(byte_pattern(int(match.group(1))))
        else:
            self.send_error(404)

    do_HEAD = do_GET

    def do_POST(self):
        if self.path == "/echo":
            self.send_bytes(self.body())
        elif self.path in self.args:
            # Answers without reading the body: the server must still keep the connection sane.
            self.send_bytes(self.args[self.path].encode())
        else:
            self.send_error(404)
