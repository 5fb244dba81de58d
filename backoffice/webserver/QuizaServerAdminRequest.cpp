/*
 * Posts one request on a raw TCP socket and turns the bytes that come back into success or failure
 * events. Post builds the text with MakeServerAdminRequestText and wires the socket: connected
 * writes the request, bytesWritten and the first readyRead report status, and readyRead gathers
 * the answer into Answer_. A close ends in Finish, while any other socket error ends in Fail.
 * Finish and Fail each null Socket_ first, so whichever runs first decides the outcome and the
 * other returns at once.
 */
#include "backoffice/webserver/QuizaServerAdminRequest.h"

#include <QNetworkProxy>
#include <QTcpSocket>
#include <utility>

#include "http/HTTPField.h"
#include "http/HTTPInResponce.h"
#include "http/HTTPStream.h"

std::string MakeServerAdminRequestText(const std::string& Host, std::uint16_t Port,
                                       const std::string& Path, const std::string& Body,
                                       const std::string& Cookie) {
  // HTTP/1.0 without keep-alive: the server closes the connection after its answer, which is
  // where the answer ends.
  std::string Text = "POST " + Path + " HTTP/1.0\r\n";
  // Port 80 is left out; port 8080 gives "Host: h:8080".
  Text += "Host: " + Host + (Port == 80 ? std::string() : ":" + std::to_string(Port)) + "\r\n";
  if (!Cookie.empty()) {
    Text += "Cookie: " + Cookie + "\r\n";
  }
  Text += "Content-Type: application/x-www-form-urlencoded\r\n";
  // The length counts the body's bytes; an empty body gives 0.
  Text += "Content-Length: " + std::to_string(Body.size()) + "\r\n\r\n";
  Text += Body;
  return Text;
}

QuizaServerAdminRequest::~QuizaServerAdminRequest() {
  if (Socket_ != nullptr) {
    // With no arguments this drops every connection of the socket's signals, so the abort's
    // signals no longer reach lambdas holding this.
    Socket_->disconnect();
    Socket_->abort();
    Socket_->deleteLater();
  }
}

void QuizaServerAdminRequest::Post(const std::string& Host, std::uint16_t Port,
                                   const std::string& Path, const std::string& Body,
                                   const std::string& Cookie) {
  const std::string Request = MakeServerAdminRequestText(Host, Port, Path, Body, Cookie);
  Socket_ = new QTcpSocket();
  // The server is reached directly, as the control requests always were.
  Socket_->setProxy(QNetworkProxy::NoProxy);
  // The request text is captured by value because the lambda runs after Post has returned.
  QObject::connect(Socket_, &QTcpSocket::connected, [this, Request] {
    Socket_->write(Request.data(), static_cast<qint64>(Request.size()));
  });
  QObject::connect(Socket_, &QTcpSocket::bytesWritten, [this](qint64) {
    // Nothing left to write means the whole request has left the socket's buffer.
    if (Socket_->bytesToWrite() == 0 && OnStatus) {
      OnStatus("Запрос отправлен");
    }
  });
  QObject::connect(Socket_, &QTcpSocket::readyRead, [this] {
    const QByteArray Part = Socket_->readAll();
    if (!Receiving_) {
      Receiving_ = true;
      if (OnStatus) {
        OnStatus("Получение ответа");
      }
    }
    // Checked before appending: past the cap the request fails instead of growing.
    if (Answer_.size() + static_cast<std::size_t>(Part.size()) > MaxAnswerBytes) {
      Fail();
      return;
    }
    Answer_.append(Part.constData(), static_cast<std::size_t>(Part.size()));
  });
  // When both this and the remote-close error arrive, the second Finish finds Socket_ null.
  QObject::connect(Socket_, &QTcpSocket::disconnected, [this] { Finish(); });
  QObject::connect(Socket_, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError Error) {
    // The server's close after its answer is the end of the answer, not a failure.
    if (Error == QAbstractSocket::RemoteHostClosedError) {
      Finish();
    } else {
      Fail();
    }
  });
  Socket_->connectToHost(QString::fromStdString(Host), Port);
}

void QuizaServerAdminRequest::Finish() {
  if (Socket_ == nullptr) {
    return;
  }
  // Bytes still buffered when the close arrived are taken before the socket goes.
  const QByteArray Rest = Socket_->readAll();
  Answer_.append(Rest.constData(), static_cast<std::size_t>(Rest.size()));
  Socket_->disconnect();
  Socket_->deleteLater();
  // From here on, a queued signal or a call made from a handler finds nothing to do.
  Socket_ = nullptr;
  HTTPInStreamWrapByDataClass Stream(Answer_.data(), static_cast<std::uint32_t>(Answer_.size()));
  HTTPInResponceClass Answer(&Stream);
  int Read = -1;
  try {
    // A result of 0 is a head read in full; any other result, or a throw from the parser, counts
    // as no HTTP answer.
    Read = Answer.ReadHead();
  } catch (...) {
    Read = -1;
  }
  if (Read != 0) {
    // The handler may end this object: it is the last thing done here.
    if (OnFailure) {
      // The copy keeps the handler alive while it runs, even when it destroys this object and
      // OnFailure with it.
      const auto Failure = OnFailure;
      Failure();
    }
    return;
  }
  const std::string SetCookie = HTTPHeaderFieldListGet(Answer.GetHead().Fields, "Set-Cookie");
  // An answer without the field, or with an empty one, saves nothing.
  if (!SetCookie.empty() && OnSetCookie) {
    OnSetCookie(SetCookie);
  }
  std::string Body;
  char Buffer[4096];
  // The body is copied in 4096-byte pieces until Read gives 0.
  while (const std::uint32_t Count = Answer.GetBody()->Read(Buffer, sizeof(Buffer))) {
    Body.append(Buffer, Count);
  }
  // The handler may end this object: it is the last thing done here.
  if (OnSuccess) {
    const auto Success = OnSuccess;
    Success(Body);
  }
}

void QuizaServerAdminRequest::Fail() {
  // A second end, after Finish or Fail, does nothing.
  if (Socket_ == nullptr) {
    return;
  }
  Socket_->disconnect();
  Socket_->abort();
  Socket_->deleteLater();
  Socket_ = nullptr;
  if (OnFailure) {
    const auto Failure = OnFailure;
    Failure();
  }
}
