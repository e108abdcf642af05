// OpenSSH keys as age takes them: the public key line of an ssh-ed25519
// key, and the unencrypted openssh-key-v1 container of its private key.
// Every field is read strictly and every fault has its own refusal.
#include "suite/age/AgeInternal.h"

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace age {
namespace {

constexpr std::string_view kRsaType = "ssh-rsa";
constexpr std::string_view kPemBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view kPemEnd = "-----END OPENSSH PRIVATE KEY-----";
// "openssh-key-v1" and its terminating NUL.
constexpr std::string_view kMagic{"openssh-key-v1\0", 15};
constexpr std::string_view kNone = "none";
// The private section of an unencrypted key is padded to this block size.
constexpr std::size_t kBlockSize = 8;
constexpr std::size_t kEd25519SecretSize = crypto_sign_SECRETKEYBYTES;  // seed || public key

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Padded base64 (RFC 4648), canonical: the alphabet is checked first, as
// libsodium takes some bytes above 0x7f for its characters.
bool DecodePaddedBase64(std::string_view text, WipedBytes& bytes) {
  if (!std::all_of(text.begin(), text.end(),
                   [](char c) { return IsBase64Character(c) || c == '='; })) {
    return false;
  }
  WipedBytes decoded(text.size() / 4 * 3 + 3);
  std::size_t size = 0;
  const char* end = nullptr;
  if (sodium_base642bin(decoded.data(), decoded.size(), text.data(), text.size(), nullptr, &size,
                        &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return false;
  }
  decoded.resize(size);
  bytes = std::move(decoded);
  return true;
}

// Reads the SSH wire encoding: 32-bit big-endian numbers and strings of
// such a length followed by their bytes. Reading past the end fails.
class WireReader {
 public:
  WireReader(const unsigned char* data, std::size_t size) : bytes(data), byte_count(size) {}

  [[nodiscard]] bool ReadNumber(std::uint32_t& value) {
    if (byte_count - offset < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | bytes[offset++];
    return true;
  }
  [[nodiscard]] bool ReadString(std::string_view& text) {
    std::uint32_t length = 0;
    if (!ReadNumber(length) || byte_count - offset < length) return false;
    text = std::string_view(reinterpret_cast<const char*>(bytes + offset), length);
    offset += length;
    return true;
  }
  [[nodiscard]] bool ReadRaw(std::size_t length, std::string_view& text) {
    if (byte_count - offset < length) return false;
    text = std::string_view(reinterpret_cast<const char*>(bytes + offset), length);
    offset += length;
    return true;
  }
  std::size_t Left() const { return byte_count - offset; }
  const unsigned char* Here() const { return bytes + offset; }

 private:
  const unsigned char* bytes;
  std::size_t byte_count;
  std::size_t offset = 0;
};

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Reads a public key blob, the key's wire form, into the Ed25519 key.
AgeStatus ReadPublicBlob(std::string_view blob, unsigned char* ed25519_key) {
  WireReader reader(Bytes(blob), blob.size());
  std::string_view type;
  std::string_view key;
  if (!reader.ReadString(type)) return AgeStatus::kSshKeyTruncated;
  if (type != kSshEd25519Type) return AgeStatus::kSshKeyWrongType;
  if (!reader.ReadString(key)) return AgeStatus::kSshKeyTruncated;
  if (key.size() != kKeySize || reader.Left() != 0) return AgeStatus::kMalformedSshKey;
  std::memcpy(ed25519_key, key.data(), kKeySize);
  return AgeStatus::kOk;
}

// The recipient of the Ed25519 public key `ed25519_key`; kMalformedSshKey
// when it is no point of the curve a Montgomery form can be taken of.
AgeStatus MakeSshRecipient(const unsigned char* ed25519_key, Recipient& recipient) {
  Recipient made;
  made.type = KeyType::kSshEd25519;
  std::memcpy(made.ssh_key.data(), ed25519_key, kKeySize);
  if (crypto_sign_ed25519_pk_to_curve25519(made.public_key.data(), ed25519_key) != 0) {
    return AgeStatus::kMalformedSshKey;
  }
  recipient = made;
  return AgeStatus::kOk;
}

// Reads the private section: two equal check numbers, the one key (type,
// public key, seed and public key again, comment), then the padding.
AgeStatus ReadPrivateSection(std::string_view section, const unsigned char* public_key,
                             Identity& identity) {
  WireReader reader(Bytes(section), section.size());
  std::uint32_t check1 = 0;
  std::uint32_t check2 = 0;
  std::string_view type;
  std::string_view key;
  std::string_view secret;
  std::string_view comment;
  if (!reader.ReadNumber(check1) || !reader.ReadNumber(check2)) return AgeStatus::kSshKeyTruncated;
  if (check1 != check2) return AgeStatus::kSshKeyCheckMismatch;
  if (!reader.ReadString(type)) return AgeStatus::kSshKeyTruncated;
  if (type != kSshEd25519Type) return AgeStatus::kSshKeyWrongType;
  if (!reader.ReadString(key) || !reader.ReadString(secret) || !reader.ReadString(comment)) {
    return AgeStatus::kSshKeyTruncated;
  }
  if (key.size() != kKeySize || std::memcmp(key.data(), public_key, kKeySize) != 0 ||
      secret.size() != kEd25519SecretSize ||
      std::memcmp(secret.data() + kKeySize, public_key, kKeySize) != 0) {
    return AgeStatus::kMalformedSshKey;
  }
  const std::size_t padding = reader.Left();
  for (std::size_t i = 0; i < padding; ++i) {
    if (padding >= kBlockSize || reader.Here()[i] != i + 1) return AgeStatus::kSshKeyBadPadding;
  }
  // The seed must give the public key the file names.
  unsigned char derived[crypto_sign_PUBLICKEYBYTES];
  unsigned char expanded[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(derived, expanded, Bytes(secret));
  sodium_memzero(expanded, sizeof expanded);
  if (std::memcmp(derived, public_key, kKeySize) != 0) return AgeStatus::kMalformedSshKey;
  Identity made;
  if (MakeSshRecipient(public_key, made.recipient) != AgeStatus::kOk) {
    return AgeStatus::kMalformedSshKey;
  }
  if (!made.secret_key.Allocate(kKeySize) ||
      crypto_sign_ed25519_sk_to_curve25519(made.secret_key.data(), Bytes(secret)) != 0) {
    return AgeStatus::kInternal;
  }
  identity = std::move(made);
  return AgeStatus::kOk;
}

}  // namespace

AgeStatus ParseSshPublicKey(std::string_view text, Recipient& recipient) {
  if (!SodiumReady()) return AgeStatus::kInternal;
  text = Trim(text);
  const std::size_t type_end = std::min(text.find_first_of(" \t"), text.size());
  const std::string_view type = text.substr(0, type_end);
  std::string_view rest = Trim(text.substr(type_end));
  const std::string_view encoded = rest.substr(0, std::min(rest.find_first_of(" \t"), rest.size()));
  if (type == kRsaType) return AgeStatus::kSshRsaUnsupported;
  if (type != kSshEd25519Type) return AgeStatus::kSshKeyWrongType;
  if (encoded.empty()) return AgeStatus::kSshKeyTruncated;
  WipedBytes blob;
  if (!DecodePaddedBase64(encoded, blob)) return AgeStatus::kBadBase64;
  unsigned char key[kKeySize];
  const AgeStatus status = ReadPublicBlob(
      std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()), key);
  return status == AgeStatus::kOk ? MakeSshRecipient(key, recipient) : status;
}

bool IsSshPrivateKey(std::string_view text) { return StartsWith(Trim(text), kPemBegin); }

AgeStatus ParseSshPrivateKey(std::string_view text, Identity& identity) {
  if (!SodiumReady()) return AgeStatus::kInternal;
  text = Trim(text);
  if (!StartsWith(text, kPemBegin) || text.size() < kPemBegin.size() + kPemEnd.size() ||
      text.substr(text.size() - kPemEnd.size()) != kPemEnd) {
    return AgeStatus::kMalformedSshKey;
  }
  // The base64 between the two lines, its line ends dropped.
  const std::string_view body =
      text.substr(kPemBegin.size(), text.size() - kPemBegin.size() - kPemEnd.size());
  SecretString joined;
  for (const char c : body) {
    if (c != '\n' && c != '\r') joined.push_back(c);
  }
  WipedBytes container;
  if (!DecodePaddedBase64(joined, container)) return AgeStatus::kBadBase64;
  WireReader reader(container.data(), container.size());
  std::string_view magic;
  std::string_view cipher;
  std::string_view kdf;
  std::string_view kdf_options;
  std::string_view public_blob;
  std::string_view section;
  std::uint32_t keys = 0;
  if (!reader.ReadRaw(kMagic.size(), magic) || magic != kMagic) return AgeStatus::kMalformedSshKey;
  if (!reader.ReadString(cipher) || !reader.ReadString(kdf) || !reader.ReadString(kdf_options) ||
      !reader.ReadNumber(keys)) {
    return AgeStatus::kSshKeyTruncated;
  }
  if (cipher != kNone) return AgeStatus::kSshKeyEncrypted;
  if (kdf != kNone || !kdf_options.empty()) return AgeStatus::kMalformedSshKey;
  if (keys > 1) return AgeStatus::kSshKeySeveral;
  if (keys == 0) return AgeStatus::kMalformedSshKey;
  if (!reader.ReadString(public_blob)) return AgeStatus::kSshKeyTruncated;
  unsigned char public_key[kKeySize];
  const AgeStatus status = ReadPublicBlob(public_blob, public_key);
  if (status != AgeStatus::kOk) return status;
  if (!reader.ReadString(section)) return AgeStatus::kSshKeyTruncated;
  if (reader.Left() != 0) return AgeStatus::kMalformedSshKey;
  if (section.size() % kBlockSize != 0) return AgeStatus::kSshKeyBadPadding;
  return ReadPrivateSection(section, public_key, identity);
}

std::string FormatSshRecipient(const Recipient& recipient) {
  unsigned char wire[kSshWireKeySize];
  EncodeSshWireKey(recipient.ssh_key.data(), wire);
  std::string text(sodium_base64_ENCODED_LEN(sizeof wire, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), wire, sizeof wire, sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // the terminating NUL
  return std::string(kSshEd25519Type) + " " + text;
}

}  // namespace age
