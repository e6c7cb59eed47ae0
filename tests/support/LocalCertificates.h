/*
 * Drives the openssl and certutil command lines to produce PEM files that HTTPS tests can serve,
 * and a certificate database that accepts them. The constructor does all the openssl work in
 * order, since the server certificate is signed with the authority's files; the accessors then
 * only build paths. TrustIn imports the authority alone, so the server certificate is accepted
 * through its signature and the self-signed one stays unknown. A failing step throws.
 */
#pragma once

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <stdexcept>

namespace vistrel::testing {

// A throwaway certificate authority made with openssl in folder, a server certificate it signs
// for names, and a self-signed certificate for untrustedName that nobody trusts.
class LocalCertificates {
 public:
  LocalCertificates(const QString& folder, const QStringList& names, const QString& untrustedName)
      : dir_(folder) {
    Run("openssl",
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-keyout", Path("ca.key"),
         "-out", Path("ca.pem"), "-subj", "/CN=Vistrel test CA", "-addext",
         "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    // Makes the key and a signing request only; the certificate itself comes from the x509 step
    // below.
    Run("openssl", {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", Path("server.key"), "-out",
                    Path("server.csr"), "-subj", "/CN=" + names.value(0)});
    QFile extensions(Path("server.ext"));
    if (!extensions.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write server.ext");
    // Browsers match the host against subjectAltName, not the CN, so all names go here. For
    // a.localhost and b.localhost the line reads "subjectAltName=DNS:a.localhost,DNS:b.localhost".
    extensions.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:" +
                     names.join(",DNS:").toUtf8() + "\n");
    // Puts the text on disk before openssl reads it.
    extensions.close();
    Run("openssl", {"x509", "-req", "-in", Path("server.csr"), "-CA", Path("ca.pem"), "-CAkey",
                    Path("ca.key"), "-CAcreateserial", "-days", "2", "-extfile", Path("server.ext"),
                    "-out", Path("server.pem")});
    Run("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-keyout",
                    Path("untrusted.key"), "-out", Path("untrusted.pem"), "-subj",
                    "/CN=" + untrustedName, "-addext", "subjectAltName=DNS:" + untrustedName});
  }

  QString Ca() const { return Path("ca.pem"); }
  QString ServerCertificate() const { return Path("server.pem"); }
  QString ServerKey() const { return Path("server.key"); }
  QString UntrustedCertificate() const { return Path("untrusted.pem"); }
  QString UntrustedKey() const { return Path("untrusted.key"); }

  // An NSS database under home ($HOME/.pki/nssdb, where the engine looks) that trusts the CA.
  void TrustIn(const QString& home) const {
    const QString database = home + "/.pki/nssdb";
    if (!QDir().mkpath(database)) throw std::runtime_error("cannot make the NSS folder");
    // The database must exist before the import, and the empty password keeps certutil from
    // prompting.
    Run("certutil", {"-N", "--empty-password", "-d", "sql:" + database});
    // "C,," trusts the authority to issue server certificates for TLS and leaves the mail and code
    // signing fields empty.
    Run("certutil",
        {"-A", "-n", "vistrel-test-ca", "-t", "C,,", "-i", Ca(), "-d", "sql:" + database});
  }

 private:
  QString Path(const QString& name) const { return dir_.filePath(name); }

  static void Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A program that cannot start also lands here, as does one still running after a minute. The
    // merged channels put its error output into the exception.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
      throw std::runtime_error((program + " failed: ").toStdString() +
                               process.readAll().toStdString());
    }
  }

  QDir dir_;
};

}  // namespace vistrel::testing
