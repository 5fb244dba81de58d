#pragma once

// The log sink handed to request processors; the base writes nothing.
class HTTPInfoLogClass {
 public:
  virtual ~HTTPInfoLogClass() = default;
  virtual void Write(const char* Text);  // one message line
  virtual void Write2(const char* Text) { Write(Text); }
  virtual void Write3(const char* Text) { Write(Text); }
};
