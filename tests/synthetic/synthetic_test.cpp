#include "synthetic.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

namespace {

std::string md5_hex(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xF];
    }
    return out;
}

std::string dump(std::size_t n) {
    std::string out;
    for (const auto& word : synthetic::generate_words(n)) {
        out += synthetic::to_json_line(word);
        out += '\n';
    }
    return out;
}

}  // namespace

// The checksum published with the reference generator: any drift in a draw, a pool entry or
// the JSON form changes it, and benchmarks would no longer compare with other engines.
TEST(SyntheticWords, TenThousandMatchTheReferenceChecksum) {
    EXPECT_EQ(md5_hex(dump(10000)), "acbd2c34f8626b88d0dfe926d1eb0754");
}

TEST(SyntheticWords, SmallerRunIsAPrefixOfALargerOne) {
    auto few = synthetic::generate_words(50);
    auto more = synthetic::generate_words(200);
    ASSERT_EQ(few.size(), 50u);
    for (std::size_t i = 0; i < few.size(); ++i) {
        EXPECT_EQ(synthetic::to_json_line(few[i]), synthetic::to_json_line(more[i])) << i;
    }
}
