#include "page/LoadStep.h"

#include <algorithm>
#include <iterator>

namespace vistrel {

namespace {

struct TNetError {
  int Code;
  const char* Name;
};

// The network errors a batch meets, as the engine names them.
constexpr TNetError kNetErrors[] = {
    {-2, "ERR_FAILED"},
    {-3, "ERR_ABORTED"},
    {-6, "ERR_FILE_NOT_FOUND"},
    {-7, "ERR_TIMED_OUT"},
    {-10, "ERR_ACCESS_DENIED"},
    {-20, "ERR_BLOCKED_BY_CLIENT"},
    {-21, "ERR_NETWORK_CHANGED"},
    {-27, "ERR_BLOCKED_BY_RESPONSE"},
    {-100, "ERR_CONNECTION_CLOSED"},
    {-101, "ERR_CONNECTION_RESET"},
    {-102, "ERR_CONNECTION_REFUSED"},
    {-103, "ERR_CONNECTION_ABORTED"},
    {-104, "ERR_CONNECTION_FAILED"},
    {-105, "ERR_NAME_NOT_RESOLVED"},
    {-106, "ERR_INTERNET_DISCONNECTED"},
    {-107, "ERR_SSL_PROTOCOL_ERROR"},
    {-108, "ERR_ADDRESS_INVALID"},
    {-109, "ERR_ADDRESS_UNREACHABLE"},
    {-118, "ERR_CONNECTION_TIMED_OUT"},
    {-137, "ERR_NAME_RESOLUTION_FAILED"},
    {-200, "ERR_CERT_COMMON_NAME_INVALID"},
    {-201, "ERR_CERT_DATE_INVALID"},
    {-202, "ERR_CERT_AUTHORITY_INVALID"},
    {-203, "ERR_CERT_CONTAINS_ERRORS"},
    {-206, "ERR_CERT_REVOKED"},
    {-207, "ERR_CERT_INVALID"},
    {-300, "ERR_INVALID_URL"},
    {-301, "ERR_DISALLOWED_URL_SCHEME"},
    {-302, "ERR_UNKNOWN_URL_SCHEME"},
    {-310, "ERR_TOO_MANY_REDIRECTS"},
    {-312, "ERR_UNSAFE_PORT"},
    {-320, "ERR_INVALID_RESPONSE"},
    {-324, "ERR_EMPTY_RESPONSE"},
    {-330, "ERR_CONTENT_DECODING_FAILED"},
};

}  // namespace

QString OutcomeText(const TLoadOutcome& outcome) {
  switch (outcome.Result) {
    case TLoadResult::Completed:
      return QStringLiteral("Completed.");
    case TLoadResult::Timeout:
      return QStringLiteral("Timeout.");
    case TLoadResult::Abandoned:
      return QStringLiteral("Avandoned.");
    case TLoadResult::WaitError:
      return QStringLiteral("Error.");
    case TLoadResult::NavigateError:
      break;
  }
  return QStringLiteral("Failed: ") + outcome.StatusCode;
}

QString NetErrorName(int code) {
  const auto found = std::find_if(std::begin(kNetErrors), std::end(kNetErrors),
                                  [code](const TNetError& error) { return error.Code == code; });
  return found == std::end(kNetErrors) ? QString() : QString::fromLatin1(found->Name);
}

int NetErrorCodeOf(const QString& name) {
  const auto found = std::find_if(std::begin(kNetErrors), std::end(kNetErrors),
                                  [&name](const TNetError& error) { return name == error.Name; });
  return found == std::end(kNetErrors) ? 0 : found->Code;
}

QString OutcomeReason(const TLoadOutcome& outcome) {
  const QString text = OutcomeText(outcome);
  if (outcome.Result != TLoadResult::NavigateError) return text;
  bool number = false;
  const int code = outcome.StatusCode.toInt(&number);
  const QString name = number ? NetErrorName(code) : QString();
  return name.isEmpty() ? text : text + u' ' + name;
}

QString LoadStepText(const TLoadStep& step) {
  switch (step.Kind) {
    case TLoadStepKind::Loading:
      return QStringLiteral("Loading...");
    case TLoadStepKind::Finished:
      return OutcomeText(step.Outcome);
    case TLoadStepKind::Delaying:
      return QStringLiteral("Delay %1 sec...").arg(step.DelaySeconds);
    case TLoadStepKind::DelayEnded:
      break;
  }
  return QStringLiteral("Completed.");
}

int HttpStatusOf(const TLoadOutcome& outcome) {
  if (outcome.Result != TLoadResult::NavigateError) return 0;
  bool number = false;
  const int status = outcome.StatusCode.toInt(&number);
  return number && status >= 100 && status <= 999 ? status : 0;
}

}  // namespace vistrel
