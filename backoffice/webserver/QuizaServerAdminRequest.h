#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QTcpSocket;

// One administration request to the web server: a POST over HTTP/1.0 on a connection of its
// own, the body sent exactly as given, the answer read until the server closes the connection.
// The events come on the thread of the event loop; after success or failure nothing more comes,
// and their handlers may free the request.
class QuizaServerAdminRequest {
 public:
  // The answer is given up beyond this size: an administration answer is a few lines.
  static constexpr std::size_t MaxAnswerBytes = 16 * 1024 * 1024;

  std::function<void(const std::string& Text)> OnStatus;
  // The body of an answer that has an HTTP status line, whatever the status.
  std::function<void(const std::string& Body)> OnSuccess;
  // No answer: refused or broken connection, or bytes that are no HTTP answer.
  std::function<void()> OnFailure;
  // The answer's "Set-Cookie" field value, when it has one; told before OnSuccess.
  std::function<void(const std::string& SetCookie)> OnSetCookie;

  QuizaServerAdminRequest() = default;
  // Abandons a request under way without any further event.
  ~QuizaServerAdminRequest();
  QuizaServerAdminRequest(const QuizaServerAdminRequest&) = delete;
  QuizaServerAdminRequest& operator=(const QuizaServerAdminRequest&) = delete;

  // Connects to the server and posts the body to the path as
  // "application/x-www-form-urlencoded", with the "Cookie" field value when one is given.
  void Post(const std::string& Host, std::uint16_t Port, const std::string& Path,
            const std::string& Body, const std::string& Cookie = std::string());

 private:
  void Finish();
  void Fail();

  QTcpSocket* Socket_ = nullptr;
  std::string Answer_;
  bool Receiving_ = false;
};

// The request as it goes out: request line, "Host", "Cookie" when given, "Content-Type",
// "Content-Length", the body.
std::string MakeServerAdminRequestText(const std::string& Host, std::uint16_t Port,
                                       const std::string& Path, const std::string& Body,
                                       const std::string& Cookie = std::string());
